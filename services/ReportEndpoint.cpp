/*
 * Decides where a report goes and whether it may go at all. The address and key come from build
 * settings or, while a test has set one, from a single override kept under a lock; callers get a
 * copy, so a later change of the override does not reach a report already on its way. Senders ask
 * canSendTo before the first request and isSameOrigin before each redirect.
 */
#include "services/ReportEndpoint.h"

#include <mutex>

#ifndef ZOLT_REPORT_ENDPOINT
 #define ZOLT_REPORT_ENDPOINT "https://store.quillmore.invalid/wp-json/quillmore/v1/plugin-report"
#endif
#ifndef ZOLT_REPORT_CONTACT_PAGE
 #define ZOLT_REPORT_CONTACT_PAGE "https://store.quillmore.invalid/contact"
#endif
#ifndef ZOLT_REPORT_API_KEY
 #define ZOLT_REPORT_API_KEY ""
#endif

namespace
{
struct Override
{
    std::mutex lock;
    bool active = false;
    juce::String address, apiKey;
};

Override& endpointOverride()
{
    static Override o;
    return o;
}

bool isLoopbackHost (const juce::String& host)
{
    return host == "127.0.0.1" || host.equalsIgnoreCase ("localhost");
}

// JUCE gives 0 for an address that names no port, so the scheme's usual one stands in: an https
// address with port 443 spelled out and one without it have the same origin.
int effectivePort (const juce::URL& url)
{
    if (const auto port = url.getPort(); port > 0)
        return port;
    return url.getScheme().equalsIgnoreCase ("https") ? 443 : 80;
}
} // namespace

ReportEndpoint currentReportEndpoint()
{
    ReportEndpoint e;
    e.contactPage = ZOLT_REPORT_CONTACT_PAGE;

    auto& o = endpointOverride();
    std::lock_guard<std::mutex> guard (o.lock);
    if (o.active)
    {
        e.address = juce::URL (o.address);
        e.apiKey = o.apiKey;
    }
    else
    {
        e.address = juce::URL (ZOLT_REPORT_ENDPOINT);
        e.apiKey = ZOLT_REPORT_API_KEY;
    }
    return e;
}

juce::String makerSite()
{
    const juce::URL contact (currentReportEndpoint().contactPage);
    auto site = contact.getScheme() + "://" + contact.getDomain();
    if (contact.getPort() > 0)
        site << ":" << contact.getPort();
    return site;
}

juce::String makerDomain() { return juce::URL (currentReportEndpoint().contactPage).getDomain(); }

bool isWellFormedApiKey (const juce::String& key)
{
    return key.length() == 32 && key.containsOnly ("0123456789abcdef");
}

bool canSendTo (const ReportEndpoint& endpoint)
{
    // An address that yields no host is refused along with a malformed key, before the scheme is
    // looked at.
    if (! isWellFormedApiKey (endpoint.apiKey) || endpoint.address.getDomain().isEmpty())
        return false;

    const auto scheme = endpoint.address.getScheme();
    if (scheme == "https")
        return true;
    return scheme == "http" && isLoopbackHost (endpoint.address.getDomain());
}

bool isSameOrigin (const juce::URL& a, const juce::URL& b)
{
    return a.getScheme().equalsIgnoreCase (b.getScheme())
        && a.getDomain().equalsIgnoreCase (b.getDomain())
        && effectivePort (a) == effectivePort (b);
}

void reporttesting::overrideEndpoint (const juce::String& address, const juce::String& apiKey)
{
    auto& o = endpointOverride();
    std::lock_guard<std::mutex> guard (o.lock);
    o.active = true;
    o.address = address;
    o.apiKey = apiKey;
}

void reporttesting::restoreEndpoint()
{
    auto& o = endpointOverride();
    std::lock_guard<std::mutex> guard (o.lock);
    o.active = false;
    o.address.clear();
    o.apiKey.clear();
}
