// The module as a host first meets it: its exported factory and the classes it offers.
#include <gtest/gtest.h>

#include "HostFixture.h"

#if JUCE_LINUX
 #include <dlfcn.h>
 #include <pluginterfaces/base/ipluginbase.h>

namespace
{
using GetFactory = Steinberg::IPluginFactory* (*) ();

// Derives from the plain gtest class, not HostedPlugin, since the test opens the module itself
// without JUCE's hosting.
class ModuleFactory : public ::testing::TestWithParam<Edition>
{
};

// Follows a host's order: open the module, call ModuleEntry, fetch the factory, read its classes,
// release it, call ModuleExit, close the module.
TEST_P (ModuleFactory, OffersTheTwoClassesUnderTheIdentity)
{
    const juce::String module (GetParam().module);
    // RTLD_NOW makes an unresolved symbol fail here, with dlerror() to name it. RTLD_LOCAL keeps
    // the module's symbols from serving libraries loaded later, such as the other bundle with the
    // same code.
    void* handle = dlopen (module.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    EXPECT_NE (dlsym (handle, "ModuleEntry"), nullptr); // Linux's InitDll
    EXPECT_NE (dlsym (handle, "ModuleExit"), nullptr);  // and ExitDll
    // ModuleEntry receives the handle from dlopen and must succeed before the factory is asked
    // for.
    auto* moduleEntry = (bool (*) (void*)) dlsym (handle, "ModuleEntry");
    ASSERT_TRUE (moduleEntry != nullptr && moduleEntry (handle));
    auto getFactory = (GetFactory) dlsym (handle, "GetPluginFactory");
    ASSERT_NE (getFactory, nullptr);

    {
        Steinberg::IPluginFactory* factory = getFactory();
        ASSERT_NE (factory, nullptr);
        Steinberg::PFactoryInfo info;
        ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
        EXPECT_STREQ (info.vendor, "Quillmore");
        EXPECT_STREQ (info.url, "");
        EXPECT_STREQ (info.email, "");
        EXPECT_EQ (info.flags, 16);
        ASSERT_EQ (factory->countClasses(), 2);

        Steinberg::IPluginFactory2* factory2 = nullptr;
        ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2::iid, (void**) &factory2), Steinberg::kResultOk);
        // Collected first and checked after the loop, so the order of the classes is free. With
        // exactly two classes, finding both categories means one of each.
        juce::StringArray categories;
        for (int i = 0; i < 2; ++i)
        {
            Steinberg::PClassInfo2 c;
            ASSERT_EQ (factory2->getClassInfo2 (i, &c), Steinberg::kResultOk);
            categories.add (c.category);
            EXPECT_STREQ (c.name, GetParam().name);
            EXPECT_STREQ (c.vendor, "Quillmore");
            EXPECT_STREQ (c.version, ZOLT_VERSION);
            EXPECT_STREQ (c.sdkVersion, "VST 3.8.0");
            EXPECT_STREQ (c.subCategories, "Fx");
            EXPECT_EQ (c.cardinality, Steinberg::PClassInfo::kManyInstances);
            EXPECT_EQ (c.classFlags, 0u);
            // the class ID ends with the manufacturer and plug-in codes, so the bundles' classes differ
            EXPECT_EQ (juce::String (juce::CharPointer_ASCII ((const char*) c.cid + 8), 8), GetParam().codes) << i;
        }
        EXPECT_TRUE (categories.contains ("Audio Module Class"));
        EXPECT_TRUE (categories.contains ("Component Controller Class"));
        // Both interfaces are released before ModuleExit and dlclose, because their code lives in
        // the module and is gone once it is unloaded.
        factory2->release();
        factory->release();
    }
    if (auto* moduleExit = (bool (*)()) dlsym (handle, "ModuleExit"))
        moduleExit();
    dlclose (handle);
}

ZOLT_FOR_BOTH_EDITIONS (ModuleFactory);
} // namespace
#endif
