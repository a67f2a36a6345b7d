/*
 * Listens to the surface for new cards and to each card for its own visibility and deletion,
 * passing these events on through one callback, while showsCard works out its answer afresh from
 * the list.
 */
#include "editor/CoverWatch.h"

CoverWatch::CoverWatch (juce::Component& s, std::function<void()> onChange) : surface (&s), changed (std::move (onChange))
{
    surface->addComponentListener (this);
    watchNewCards();
}

CoverWatch::~CoverWatch()
{
    for (auto* card : cards)
        card->removeComponentListener (this);
    if (surface != nullptr)
        surface->removeComponentListener (this);
}

bool CoverWatch::showsCard() const
{
    // A card taken off the surface stays listed, so its parent is checked as well.
    for (auto* card : cards)
        if (card != dying && card->isVisible() && card->getParentComponent() == surface)
            return true;
    return false;
}

void CoverWatch::watchNewCards()
{
    if (surface == nullptr)
        return;
    for (auto* child : surface->getChildren())
        if (isCard (*child) && ! cards.contains (child))
        {
            cards.add (child);
            child->addComponentListener (this);
        }
}

void CoverWatch::componentChildrenChanged (juce::Component&)
{
    watchNewCards();
    if (changed)
        changed();
}

void CoverWatch::componentVisibilityChanged (juce::Component& c)
{
    if (&c != surface && changed)
        changed();
}

void CoverWatch::componentBeingDeleted (juce::Component& c)
{
    if (&c == surface)
    {
        for (auto* card : cards)
            card->removeComponentListener (this);
        cards.clear();
        surface->removeComponentListener (this);
        surface = nullptr;
        return;
    }
    c.removeComponentListener (this);
    // The card is still listed, and may still be visible with its parent set, while the callback
    // runs; dying makes showsCard skip it.
    dying = &c;
    if (changed)
        changed();
    dying = nullptr;
    cards.removeFirstMatchingValue (&c);
}
