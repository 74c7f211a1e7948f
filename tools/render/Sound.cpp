/*
 * Turns a sound name into a factory program or a user preset, and applies it, together with a
 * settings document and --set values, to a hosted plug-in. findSound tries an exact factory name
 * first, then a user preset matched by exact case and then ignoring case, then findPreset's
 * unique-prefix match. When findPreset fails, it fills the error with the candidates, or with the
 * nearest names ranked by edit distance. readSettings attaches a parsed document to the Sound.
 * applySound installs the program, then the document's PARAM values, then the --set values, so
 * each later source overrides the earlier ones.
 */
#include "Sound.h"

#include "PluginHost.h"
#include "core/settings/ParameterIDs.h"
#include "core/settings/SettingsRead.h"
#include "presets/PresetCatalogue.h"
#include "presets/UserPresets.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace pelmoria::render
{
namespace
{
// How long the plug-in gets to report a selected program as installed.
constexpr int programTimeoutMs = 3000;

// Edit distance with case ignored, kept in one row. row[j] is the distance from a's first i
// characters to b's first j, and diagonal holds the previous row's row[j-1]. For example, "Kick"
// against "kik" gives 1.
int editDistance (const juce::String& a, const juce::String& b)
{
    std::vector<int> row ((size_t) b.length() + 1);

    for (size_t j = 0; j < row.size(); ++j)
        row[j] = (int) j;

    for (int i = 1; i <= a.length(); ++i)
    {
        int diagonal = row[0];
        row[0] = i;

        for (int j = 1; j <= b.length(); ++j)
        {
            const int above = row[(size_t) j];
            const int cost = juce::CharacterFunctions::toLowerCase (a[i - 1])
                          == juce::CharacterFunctions::toLowerCase (b[j - 1]) ? 0 : 1;
            row[(size_t) j] = std::min ({ above + 1, row[(size_t) j - 1] + 1, diagonal + cost });
            diagonal = above;
        }
    }

    return row.back();
}

// A plain number from a settings document, as the text the hosted parameter takes:
// parameters with named values take the index of the value.
juce::String hostText (juce::AudioProcessorParameter& parameter, const juce::String& value)
{
    // A parameter with named values takes an index: "2.0" becomes "2". A list with one string or
    // none counts as plain.
    if (parameter.getAllValueStrings().size() > 1)
        return juce::String (juce::roundToInt (value.getDoubleValue()));

    return value;
}
} // namespace

// Every name a preset answers to: its file name ("EDM_Kick_Punchy_Attack"), the name hosts
// show ("EDM: Kick Punchy Attack") and that name without the style ("Kick Punchy Attack").
juce::StringArray namesOf (int program)
{
    const auto raw = psets::presetName (program);
    // The third name is raw tidied for the program's style.
    return { raw, psets::programName (program), psets::tidyPresetName (raw, psets::styleOfProgram (program)) };
}

namespace
{
// The factory program one of whose names is `wanted` (case ignored), or -1.
int exactFactoryPreset (const juce::String& wanted)
{
    // Names are compared in program order, so a name shared by two programs finds the lower one.
    for (int p = 0; p < psets::numPresets; ++p)
        for (const auto& candidate : namesOf (p))
            if (candidate.equalsIgnoreCase (wanted))
                return p;

    return -1;
}

// The user's presets as listed by name; their values are checked against the plug-in once
// it is loaded (readSettings).
std::vector<psets::UserPreset> userPresets()
{
    return psets::UserPresetFolder::forUser().list ([] (const juce::String&) { return false; });
}
} // namespace

int findPreset (const juce::String& name, juce::String& error)
{
    const auto wanted = name.trim();

    if (const auto exact = exactFactoryPreset (wanted); exact >= 0)
        return exact;

    std::vector<int> prefixed;

    for (int p = 0; p < psets::numPresets; ++p)
    {
        // A program counts once however many of its names fit. An empty name fits none, so it
        // always falls to the nearest-names list.
        for (const auto& candidate : namesOf (p))
            if (wanted.isNotEmpty() && candidate.startsWithIgnoreCase (wanted))
            {
                prefixed.push_back (p);
                break;
            }
    }

    // Only a single fitting program is taken. Two or more make an error that lists them.
    if (prefixed.size() == 1)
        return prefixed.front();

    const auto describe = [] (int p)
    {
        return "  " + juce::String (p).paddedLeft (' ', 3) + "  " + psets::programName (p) + "  (" + psets::presetName (p) + ")";
    };
    juce::StringArray lines;

    if (! prefixed.empty())
    {
        error = "preset name \"" + wanted + "\" fits " + juce::String ((int) prefixed.size()) + " presets:";

        // At most 12 are listed, and the rest are counted on one line.
        for (size_t i = 0; i < std::min<size_t> (prefixed.size(), 12); ++i)
            lines.add (describe (prefixed[i]));

        if (prefixed.size() > 12)
            lines.add ("  ... and " + juce::String ((int) prefixed.size() - 12) + " more");
    }
    else
    {
        error = "no preset is named \"" + wanted + "\"; the nearest names:";
        std::vector<std::pair<int, int>> byDistance;

        for (int p = 0; p < psets::numPresets; ++p)
        {
            // Compare with the start of longer names too, so that a shortened name finds its own.
            int distance = std::numeric_limits<int>::max();

            // The distance is the smaller of two: to the full name, or to its first
            // wanted.length() characters plus 1. "Kick Pun" against "Kick Punchy Attack" gives 0 +
            // 1 = 1.
            for (const auto& candidate : namesOf (p))
                distance = std::min ({ distance, editDistance (wanted, candidate),
                                       editDistance (wanted, candidate.substring (0, wanted.length())) + 1 });

            byDistance.emplace_back (distance, p);
        }

        // Pairs compare by distance and then program, so equal distances list in program order.
        std::stable_sort (byDistance.begin(), byDistance.end());

        for (size_t i = 0; i < 5; ++i)
            lines.add (describe (byDistance[i].second));
    }

    error << "\n" << lines.joinIntoString ("\n") << "\n(--list-presets lists them all)";
    return -1;
}

bool findSound (const juce::String& name, Sound& sound, juce::String& error)
{
    const auto wanted = name.trim();

    // An exact factory name wins over a user preset of the same name.
    if (const auto exact = exactFactoryPreset (wanted); exact >= 0)
    {
        sound.program = exact;
        return true;
    }

    const auto presets = userPresets();
    // An exact-case match is looked for before a case-ignoring one, so presets differing only by
    // case resolve to the one typed.
    auto found = std::find_if (presets.begin(), presets.end(), [&] (const psets::UserPreset& u) { return u.name == wanted; });

    if (found == presets.end())
        found = std::find_if (presets.begin(), presets.end(), [&] (const psets::UserPreset& u) { return u.name.equalsIgnoreCase (wanted); });

    if (found != presets.end())
    {
        if (! found->isReadable())
        {
            error = "the user preset \"" + found->name + "\" (" + found->file.getFullPathName() + ") cannot be used: " + found->problem;
            return false;
        }

        sound.settingsFile = found->file.getFullPathName();
        sound.userPreset = found->name;
        return true;
    }

    // Neither an exact name nor a user preset matched, so prefixes and the nearest-names error are
    // tried.
    sound.program = findPreset (wanted, error);
    return sound.program >= 0;
}

juce::StringArray listPresets()
{
    juce::StringArray lines;

    for (int p = 0; p < psets::numPresets; ++p)
        lines.add (juce::String (p).paddedLeft (' ', 3) + "  " + psets::styleName (psets::styleOfProgram (p)).paddedRight (' ', 18)
                   + "  " + psets::tidyPresetName (psets::presetName (p), psets::styleOfProgram (p)).paddedRight (' ', 40)
                   + "  " + psets::presetName (p));

    for (const auto& preset : userPresets())
        lines.add (juce::String ("user  ") + juce::String ("User preset").paddedRight (' ', 18) + "  " + preset.name.paddedRight (' ', 40)
                   + "  " + preset.file.getFileName() + (preset.isReadable() ? juce::String() : "  (unreadable: " + preset.problem + ")"));

    return lines;
}

bool readSettings (const juce::File& file, juce::AudioPluginInstance& plugin, Sound& sound, juce::String& error)
{
    // The callback tells readFile which parameter IDs the loaded plug-in knows.
    auto result = settings::readFile (file, [&plugin] (const juce::String& id)
                                      { return host::findParameterById (plugin, id) != nullptr; });

    if (result.document == nullptr)
    {
        error = (sound.userPreset.isNotEmpty() ? "the user preset \"" + sound.userPreset + "\" (" + file.getFullPathName() + ")"
                                               : "the settings file " + file.getFullPathName())
              + " cannot be used: " + result.error;
        return false;
    }

    sound.settings = std::move (result.document);
    sound.settingsFile = file.getFullPathName();
    return true;
}

bool applySound (juce::AudioPluginInstance& plugin, const Sound& sound, juce::StringArray* log, juce::String& error)
{
    // The program or the document first, so that --set values win over them.
    if (sound.program >= 0)
    {
        // The index is checked against the plug-in's own count, not only the catalogue's.
        if (sound.program >= plugin.getNumPrograms())
        {
            error = "program " + juce::String (sound.program) + " out of range (0.." + juce::String (plugin.getNumPrograms() - 1) + ")";
            return false;
        }

        const auto* programText = psets::presetDocument (sound.program);

        if (programText == nullptr
            || ! host::selectProgram (plugin, sound.program, psets::programName (sound.program),
                                      juce::String::fromUTF8 (programText), programTimeoutMs, error))
        {
            // selectProgram's own error is kept. This message is used only when none was given,
            // such as when the catalogue has no document for the program.
            if (error.isEmpty())
                error = "no settings for program " + juce::String (sound.program);
            return false;
        }

        if (log != nullptr)
            log->add ("Program " + juce::String (sound.program) + " installed");
    }

    if (sound.settings != nullptr)
    {
        // As the plug-in applies a loaded document: named parameters take its values (no
        // value means the default), the others keep theirs.
        for (const auto* entry : sound.settings->getChildWithTagNameIterator ("PARAM"))
        {
            auto* parameter = host::findParameterById (plugin, entry->getStringAttribute ("id"));

            // Unknown IDs are skipped. For a user preset, IDs that keptByUserPresets names keep
            // their current values.
            if (parameter == nullptr || (sound.userPreset.isNotEmpty() && ids::keptByUserPresets (entry->getStringAttribute ("id"))))
                continue;

            if (! entry->hasAttribute ("value"))
                parameter->setValueNotifyingHost (parameter->getDefaultValue());
            else if (! host::setFromText (*parameter, hostText (*parameter, entry->getStringAttribute ("value").trim())))
            {
                error = "the plug-in did not take the value of " + entry->getStringAttribute ("id") + " from " + sound.settingsFile;
                return false;
            }
        }

        if (log != nullptr)
            log->add (sound.userPreset.isNotEmpty() ? "User preset \"" + sound.userPreset + "\" applied"
                                                    : "Settings from " + sound.settingsFile + " applied");
    }

    for (const auto& s : sound.sets)
    {
        const auto key = s.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = s.fromFirstOccurrenceOf ("=", false, false).trim();
        auto* p = host::findParameter (plugin, key);

        // A text without "=" is refused even when the whole of it names a parameter, since its
        // value would be empty.
        if (p == nullptr || ! s.contains ("=") || ! host::setFromText (*p, value))
        {
            error = "cannot set '" + s + "' (unknown parameter or bad value)";
            return false;
        }

        if (log != nullptr)
            log->add ("Set " + p->getName (64) + " to " + p->getCurrentValueAsText());
    }

    return true;
}
} // namespace pelmoria::render
