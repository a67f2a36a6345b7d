#pragma once
#include <juce_core/juce_core.h>

// A preset's copy of its sample goes when the preset is saved over with another loop, forgotten
// or moved to the Trash, but the projects that played it still name it. So a loop loaded from a
// preset plays from a copy of its own, kept in the keeping folder (keptSamplesFolder): one folder
// per content (16 hex digits of a hash of the bytes), holding the sample under the name it came
// with, so the loop's name and a later preset save keep the user's name. The same content kept
// again under the same name is the same file, reused as it is. Nothing here ever removes a kept
// sample or puts other bytes in its place than the ones its folder names: projects may name any
// of them. A copy is on the disk before it takes its name; one whose bytes no longer give its
// folder's key (cut short all the same) is damaged, and is written again from a whole copy when a
// preset brings one. Message thread, or the host's thread of a state restore; two instances
// keeping the same sample at once end with one whole copy.

// The content folder's name for a file's bytes; empty when the file cannot be read.
juce::String sampleContentKey (const juce::File& file);

// The kept copy of sample, made now (through a hidden temporary sibling that is flushed to the
// disk and then renamed) unless a copy of the same content and name is already kept; a damaged
// copy in its place is replaced so. Empty when no copy can be kept: no application-data folder,
// the sample unreadable or not a plain name, the copy or its flush failing, or a folder, an
// unreadable file or other bytes of the same key already lying where the copy belongs (it is
// left as it is).
juce::File keepSampleCopy (const juce::File& sample);

// A kept copy's bytes, read whole, no longer give its folder's key. A copy that cannot be read
// is not called damaged: nothing is known of its bytes.
bool keptSampleIsDamaged (const juce::File& kept);

// The file lies in the keeping folder.
bool isKeptSample (const juce::File& file);

// The file lies directly in a preset folder (beside that folder's own preset file): a preset's
// copy of its sample, which the preset actions may take away.
bool isPresetSampleCopy (const juce::File& file);
