// Writes the processor's parameter table as JSON, so that the page's tests can check the page's
// own copies of ids, ranges, defaults, choice lists and modulation targets against the one source,
// and so that the page tests' stand-in for the editor can announce the same relays.
//   tarnovela_page_tables <output.json>
#include "processor/ModulationScaling.h"
#include "processor/ParameterTable.h"

#include <juce_core/juce_core.h>

namespace
{
using namespace korva;

// Floating breaks out to the shared final return, so a float, or any value outside the named
// cases, reads as "float".
const char* kindName (ParameterDefinition::Kind kind)
{
    switch (kind)
    {
        case ParameterDefinition::Kind::choice: return "choice";
        case ParameterDefinition::Kind::toggle: return "toggle";
        case ParameterDefinition::Kind::floating: break;
    }
    return "float";
}

// The editor gives every float a slider relay, every choice a combo-box relay and every switch a
// toggle-button relay.
const char* relayName (ParameterDefinition::Kind kind)
{
    switch (kind)
    {
        case ParameterDefinition::Kind::choice: return "comboBox";
        case ParameterDefinition::Kind::toggle: return "toggle";
        case ParameterDefinition::Kind::floating: break;
    }
    // Floating and any value the switch does not name end here as a slider relay.
    return "slider";
}

// Builds one JSON object per definition; index is the definition's position as counted by
// tables(). defaultNormalised is the default put through the range's own convertTo0to1, so skew
// and interval apply: a range of 0 to 10 with skew 1 and default 5 gives 0.5.
juce::var parameterEntry (const ParameterDefinition& d, int index)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("id", d.id);
    o->setProperty ("name", d.name);
    o->setProperty ("kind", kindName (d.kind));
    o->setProperty ("relay", relayName (d.kind));
    o->setProperty ("index", index);
    o->setProperty ("start", d.range.start);
    o->setProperty ("end", d.range.end);
    o->setProperty ("interval", d.range.interval);
    o->setProperty ("skew", d.range.skew);
    o->setProperty ("default", d.defaultValue);
    o->setProperty ("defaultNormalised", d.range.convertTo0to1 (d.defaultValue));
    o->setProperty ("isDepth", d.isDepth);

    // choices is written for every kind, as an empty array when the definition has no items.
    juce::Array<juce::var> items;
    for (const auto& item : d.items)
        items.add (item);
    o->setProperty ("choices", items);
    return juce::var (o);
}

// Each target's name is found by using its enum value as an index into modTargetTable(), so entry
// t of that table must describe target t.
juce::Array<juce::var> targetNames (const std::vector<ModTarget>& order)
{
    juce::Array<juce::var> names;
    for (auto t : order)
        names.add (modTargetTable()[(size_t) t].name);
    return names;
}

const char* scalingKindName (modscale::Kind kind)
{
    switch (kind)
    {
        case modscale::Kind::octaves: return "octaves";
        case modscale::Kind::gain: return "gain";
        case modscale::Kind::add: break;
    }
    return "add";
}

// The engine's scaling of the targets whose controls carry rings, with the parameter's range.
juce::Array<juce::var> modScaling()
{
    juce::Array<juce::var> list;
    for (const auto& s : modscale::displayedTargets)
    {
        const auto* d = findParameterDefinition (s.parameterId);
        // Every displayed target's parameterId must name a defined parameter; only debug builds
        // check this before the dereferences below.
        jassert (d != nullptr);
        auto* o = new juce::DynamicObject();
        o->setProperty ("id", s.parameterId);
        o->setProperty ("target", modTargetTable()[(size_t) s.target].name);
        o->setProperty ("type", scalingKindName (s.kind));
        o->setProperty ("start", d->range.start);
        // The span is end minus start: a range of 20 to 20000 gives 19980.
        o->setProperty ("span", d->range.end - d->range.start);
        o->setProperty ("skew", d->range.skew);
        o->setProperty ("factor", s.perUnit);
        list.add (juce::var (o));
    }
    return list;
}

// Builds the root object with four arrays. Parameters come in definition order with their index.
// Targets follow the table's order. Sources come from casting 0 to numModSources - 1 to ModSource,
// which relies on the enum's values running contiguously from 0.
juce::var tables()
{
    juce::Array<juce::var> parameters;
    int index = 0;
    for (const auto& d : parameterDefinitions())
        parameters.add (parameterEntry (d, index++));

    juce::Array<juce::var> targets;
    for (const auto& info : modTargetTable())
    {
        auto* t = new juce::DynamicObject();
        t->setProperty ("name", info.name);
        t->setProperty ("label", info.label);
        targets.add (juce::var (t));
    }

    juce::Array<juce::var> sources;
    for (int i = 0; i < numModSources; ++i)
    {
        const auto source = (ModSource) i;
        auto* s = new juce::DynamicObject();
        s->setProperty ("prefix", sourcePrefix (source));
        s->setProperty ("label", sourceLabel (source));
        // Both orders are written as target names rather than enum values.
        s->setProperty ("layoutOrder", targetNames (layoutTargetOrder (source)));
        s->setProperty ("cacheOrder", targetNames (cacheTargetOrder (source)));
        sources.add (juce::var (s));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("parameters", parameters);
    root->setProperty ("modTargets", targets);
    root->setProperty ("modSources", sources);
    root->setProperty ("modScaling", modScaling());
    return juce::var (root);
}
} // namespace

// Exits with 2 on a wrong argument count, 1 when the file cannot be written, and 0 otherwise.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output.json>\n", argv[0]);
        return 2;
    }

    // A relative path is taken from the working directory.
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    // The parent folder is made first, so an output path in a folder that does not exist yet can
    // still be written.
    out.getParentDirectory().createDirectory();

    if (! out.replaceWithText (juce::JSON::toString (tables()) + "\n"))
    {
        std::fprintf (stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
