#include "library/SettingsFile.h"
#include "platform/SpecialFolders.h"

#include <mutex>

namespace
{
// The last read of the file, with what identified the file on disk at that read.
struct CachedSettings
{
    std::mutex lock;
    bool valid = false;
    juce::int64 modified = 0;
    juce::int64 size = -1;
    juce::int64 readAt = 0;
    juce::PropertySet values;
};

CachedSettings& cache()
{
    static CachedSettings c;
    return c;
}

struct FileStamp
{
    juce::int64 modified = 0;
    juce::int64 size = -1;
};

FileStamp stampOf (const juce::File& file)
{
    if (! platform::fileExists (file))
        return {};
    return { file.getLastModificationTime().toMilliseconds(), file.getSize() };
}

// Copies the current contents of the file into the cache when it may have changed. File times can
// be as coarse as one second, so a read made within a second after the last change does not count
// as proof that nothing changed since: such a read is repeated at the next use.
void refresh (CachedSettings& c)
{
    const auto file = SettingsFile::location();
    const auto stamp = stampOf (file);
    if (c.valid && stamp.modified == c.modified && stamp.size == c.size && c.readAt >= c.modified + 1000)
        return;

    const auto now = juce::Time::currentTimeMillis();
    juce::PropertiesFile props (file, SettingsFile::options());
    c.values.clear();
    c.values.addAllPropertiesFrom (props);
    c.modified = stamp.modified;
    c.size = stamp.size;
    c.readAt = now;
    c.valid = true;
}

template <typename Read>
auto readCached (Read read)
{
    auto& c = cache();
    const std::lock_guard<std::mutex> guard (c.lock);
    refresh (c);
    return read (c.values);
}
} // namespace

namespace SettingsFile
{
juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "KESTOVAR";
    o.filenameSuffix = "settings";
    o.folderName = "Quillmore";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    return o;
}

juce::File location()
{
    return platform::childOf (platform::roamingAppDataFolder(), "Quillmore/KESTOVAR.settings");
}

std::unique_ptr<juce::PropertiesFile> open()
{
    return std::make_unique<juce::PropertiesFile> (location(), options());
}

juce::String getString (const juce::String& key, const juce::String& fallback)
{
    return readCached ([&] (const juce::PropertySet& v) { return v.getValue (key, fallback); });
}

double getDouble (const juce::String& key, double fallback)
{
    return readCached ([&] (const juce::PropertySet& v) { return v.getDoubleValue (key, fallback); });
}

bool getBool (const juce::String& key, bool fallback)
{
    return readCached ([&] (const juce::PropertySet& v) { return v.getBoolValue (key, fallback); });
}

void set (const juce::String& key, const juce::var& value)
{
    const auto file = location();
    if (file == juce::File())
        return;
    auto& c = cache();
    const std::lock_guard<std::mutex> guard (c.lock);
    // The file cannot be written into a folder that does not exist yet.
    file.getParentDirectory().createDirectory();
    {
        juce::PropertiesFile props (file, options());
        props.setValue (key, value);
        props.saveIfNeeded();
    }
    c.valid = false;
}

juce::String lastFolder()                   { return getString ("lastFolder"); }
void setLastFolder (const juce::File& f)    { set ("lastFolder", f.getFullPathName()); }
double scale()                              { return getDouble ("scale", 1.0); }
void setScale (double value)                { set ("scale", value); }
bool dark()                                 { return getBool ("dark", false); }
void setDark (bool value)                   { set ("dark", value); }
bool tips()                                 { return getBool ("tips", true); }
void setTips (bool value)                   { set ("tips", value); }
} // namespace SettingsFile

std::unique_ptr<juce::PropertiesFile> openSettingsFile() { return SettingsFile::open(); }
