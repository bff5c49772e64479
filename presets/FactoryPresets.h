#pragma once

#include "presets/FactoryPreset.h"

namespace korva
{

/** A set of named resources as the framework's binary-data builder lays it out: parallel tables
    of resource names and original file names, and a lookup by resource name. The embedded
    factory set is one; tests make small ones of their own.
*/
struct NamedResourceSet
{
    const char* const* resourceNames = nullptr;   // file names with blanks and dots as "_"
    const char* const* originalFileNames = nullptr;
    int numResources = 0;

    /** The bytes of a resource and their count, or null and 0 when the name selects nothing. */
    const char* (*getNamedResource) (const char* resourceNameUTF8, int& numBytes) = nullptr;
};

/** The factory presets compiled into the plug-in: "manifest.json" and the ".preset" files. */
const NamedResourceSet& embeddedFactoryResources();

/** The resource whose original file name equals the given one exactly, or null and 0. */
const char* findPresetResourceByFileName (const NamedResourceSet&, const juce::String& fileName, int& numBytes);
const char* findPresetResourceByFileName (const juce::String& fileName, int& numBytes);

/** One record per usable ".preset" resource, in the set's order, with the manifest's metadata as
    the fallback for what a file leaves out. Keeps no state; safe on any thread.
*/
std::vector<FactoryPreset> buildFactoryPresetList (const NamedResourceSet&);
std::vector<FactoryPreset> buildFactoryPresetList();

} // namespace korva
