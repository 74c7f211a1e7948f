// Tests of the compiled-in resource tables: the naming and hash rules of the generator,
// and the generated tables checked against the source files in resources/.
//
// Needs PELMORIA_RESOURCE_DIR, the path of the project's resources folder, as a compile
// definition, and links pelmoria_resources.

#include "PelmoriaResources.h"
#include "../../tools/resgen/ResourceNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef PELMORIA_RESOURCE_DIR
 #error "Define PELMORIA_RESOURCE_DIR as the path of the resources folder"
#endif

namespace
{
    namespace fs = std::filesystem;
    using pelmoria::resourceNameHash;
    using pelmoria::resgen::identifierFor;

    //==============================================================================
    // Generator rules

    TEST (ResourceNameHash, MatchesReferenceValues)
    {
        // The expected values follow h = h * 31 + byte, starting from 0 and wrapping at 32 bits:
        // for "abc", 97 * 31 + 98 = 3105, then 3105 * 31 + 99 = 96354; the static_assert also
        // fails the build if the hash stops being constexpr.
        static_assert (resourceNameHash ("abc") == 96354u, "usable at compile time");

        // Null and empty names both hash to 0, so callers cannot tell them apart by hash alone.
        const struct { const char* name; std::uint32_t hash; } cases[] = {
            { "eq_dark_png",  4292201491u },
            { "turbo_on_png", 2208487690u },
            { "abc",          96354u },
            { "",             0u },
            { nullptr,        0u },
            // Bytes above 0x7f count as negative: 0xe9 is -23, not 233.
            { "\xe9",         4294967273u },
            { "a\xe9",        97u * 31u - 23u },
            { "\xff\xff",     static_cast<std::uint32_t> (-1) * 31u + static_cast<std::uint32_t> (-1) },
        };

        // The name is streamed only when non-null, because streaming a null char pointer into the
        // failure message is undefined.
        for (const auto& c : cases)
            EXPECT_EQ (resourceNameHash (c.name), c.hash) << (c.name != nullptr ? c.name : "(null)");
    }

    TEST (ResourceIdentifier, IsMadeFromTheFileName)
    {
        // Each case pairs a file name with the exact identifier the generator must produce; the
        // last case shows a name can lose every character and yield an empty identifier, which the
        // problems test then refuses.
        const struct { const char* fileName; const char* identifier; } cases[] = {
            // spaces and dots become underscores
            { "blender_back.png",                           "blender_back_png" },
            { "my file.v2.png",                             "my_file_v2_png" },
            { "a  b..c",                                    "a__b__c" },
            // other characters are dropped
            { "Hip-Hop_Laid-Back_Groove.xml",               "HipHop_LaidBack_Groove_xml" },
            { "EQ_Airy_(High-End_Shelf_Boost).xml",         "EQ_Airy_HighEnd_Shelf_Boost_xml" },
            { "EQ_Fullness_)Broad_Low-Mid_Boost).xml",      "EQ_Fullness_Broad_LowMid_Boost_xml" },
            { "Pop-_Radio_Ready.xml",                       "Pop_Radio_Ready_xml" },
            { "Caf\xc3\xa9 Bright.xml",                     "Caf_Bright_xml" },
            { "tab\there.png",                              "tabhere_png" },
            // a leading digit, also one that appears only after dropping, gets an underscore
            { "808_Anchor_002.xml",                         "_808_Anchor_002_xml" },
            { "-9dB.xml",                                   "_9dB_xml" },
            { "_x.png",                                     "_x_png" },
            { ".png",                                       "_png" },
            { "(-)",                                        "" },
        };

        for (const auto& c : cases)
            EXPECT_EQ (identifierFor (c.fileName), c.identifier) << c.fileName;
    }

    // findTableProblems takes the whole set of file names and returns one message per problem,
    // each quoting the offending names.
    TEST (ResourceTableProblems, RejectsFileSetsThatCannotFormATable)
    {
        // The lookup compares hashes only, so two identifiers with one hash must be refused.
        ASSERT_EQ (resourceNameHash ("Aa_png"), resourceNameHash ("BB_png"));

        // A table of cases where an empty mentioned list means no problems are expected, and a
        // non-empty one lists every file name that must appear, quoted, in some message.
        const struct
        {
            std::vector<std::string> fileNames;
            std::vector<std::string> mentioned;   // empty: the set is fine
        } cases[] = {
            { { "a.png", "b.png", "808.xml", "Hip-Hop.xml" },   {} },
            { { "Aa.png", "BB.png" },                           { "Aa.png", "BB.png" } },
            { { "Low-Mid.xml", "LowMid.xml" },                  { "Low-Mid.xml", "LowMid.xml" } },
            { { "a b.xml", "a.b.xml" },                         { "a b.xml", "a.b.xml" } },
            { { "same.png", "same.png" },                       { "same.png" } },
            { { "ok.png", "(-)" },                              { "(-)" } },
            { { "int" },                                        { "int" } },
            { { "namedResourceList" },                          { "namedResourceList" } },
            { { "dataSizeInBytes" },                            { "dataSizeInBytes" } },
            { { "knob", "knobSize" },                           { "knob", "knobSize" } },
        };

        // Cases cover hash clashes ("Aa" and "BB" both give 65 * 31 + 97 = 66 * 31 + 66 = 2112),
        // identifier clashes ("Low-Mid" and "LowMid", "a b" and "a.b"), an exact duplicate, an
        // empty identifier, a C++ keyword, names that reuse generated symbols such as
        // namedResourceList, and "knobSize", which collides with the Size constant generated for
        // "knob".
        for (const auto& c : cases)
        {
            const auto problems = pelmoria::resgen::findTableProblems (c.fileNames);
            std::string all;
            for (const auto& p : problems)
                all += p + "\n";

            // Only whether any problem is reported is compared here; the loop below then checks
            // that each expected name appears quoted in the joined messages.
            EXPECT_EQ (problems.empty(), c.mentioned.empty()) << c.fileNames.front() << ":\n" << all;

            for (const auto& name : c.mentioned)
                EXPECT_NE (all.find ("\"" + name + "\""), std::string::npos) << name << " not named in:\n" << all;
        }
    }

    //==============================================================================
    // The generated tables

    struct Table
    {
        // Used as the test parameter's name and to match tables by name in the tests below.
        const char* name;
        const char* folder;     // below the resources folder
        const char* suffix;
        // Written by hand, so a file added to or dropped from the folder shows up as a count
        // mismatch even when the generated table agrees with the disk.
        int expectedCount;
        // Taken from the generated namedResourceListSize; identifiers and fileNames are parallel
        // arrays of this length.
        int count;
        const char* const* identifiers;
        const char* const* fileNames;
        const char* (*getNamedResource) (const char*, int&);
        const char* (*getOriginalFilename) (const char*);
    };

    // Lets gtest print a Table parameter by its name instead of dumping its bytes.
    std::ostream& operator<< (std::ostream& out, const Table& t) { return out << t.name; }

   // #ns turns the namespace into the table's name string, and every other field is taken from the
   // generated symbols of that namespace, so all six tables are built the same way.
   #define PELMORIA_TABLE(ns, folder, suffix, expectedCount)                                   \
        Table { #ns, folder, suffix, expectedCount, pelmoria::ns::namedResourceListSize,        \
                pelmoria::ns::namedResourceList, pelmoria::ns::originalFilenames,               \
                pelmoria::ns::getNamedResource, pelmoria::ns::getNamedResourceOriginalFilename }

    // The five preset counts add up to 130 + 131 + 118 + 119 + 131 = 629, the total checked by
    // HoldAllFactoryPresets.
    const Table tables[] = {
        PELMORIA_TABLE (res,   "images",        ".png", 40), // 20 pictures, each also at twice its size
        PELMORIA_TABLE (beat,  "presets/beat",  ".xml", 130),
        PELMORIA_TABLE (grind, "presets/grind", ".xml", 131),
        PELMORIA_TABLE (mix,   "presets/mix",   ".xml", 118),
        PELMORIA_TABLE (pop,   "presets/pop",   ".xml", 119),
        PELMORIA_TABLE (shred, "presets/shred", ".xml", 131),
    };

   #undef PELMORIA_TABLE

    fs::path folderOf (const Table& t)
    {
        return fs::path (PELMORIA_RESOURCE_DIR) / t.folder;
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void; a file that cannot be opened fails the test and yields an empty string.
    std::string readFile (const fs::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        EXPECT_TRUE (in.good()) << "cannot read " << path;
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    // Lists only regular files whose extension equals the table's suffix exactly, so subfolders
    // and files with other extensions are left out.
    std::vector<std::string> sourceFileNames (const Table& t)
    {
        std::vector<std::string> names;

        for (const auto& entry : fs::directory_iterator (folderOf (t)))
            if (entry.is_regular_file() && entry.path().extension() == t.suffix)
                names.push_back (entry.path().filename().string());

        // Sorted with strcmp so that the order is the byte order the generated table is checked
        // against below.
        std::sort (names.begin(), names.end(),
                   [] (const std::string& a, const std::string& b) { return std::strcmp (a.c_str(), b.c_str()) < 0; });
        return names;
    }

    // Scans every identifier of the table; used to make sure a name expected to be unknown does
    // not happen to share a hash with a real entry, which would make the lookup answer.
    bool tableHasHash (const Table& t, std::uint32_t hash)
    {
        for (int i = 0; i < t.count; ++i)
            if (resourceNameHash (t.identifiers[i]) == hash)
                return true;

        return false;
    }

    class ResourceTable : public ::testing::TestWithParam<Table> {};

    TEST_P (ResourceTable, ListsEveryFileOfItsFolderInByteOrder)
    {
        const auto& t = GetParam();
        const auto onDisk = sourceFileNames (t);

        // The count is EXPECTed against the hand-written value but ASSERTed against the disk,
        // since the loop below indexes onDisk by the table's count.
        EXPECT_EQ (t.count, t.expectedCount);
        ASSERT_EQ (static_cast<size_t> (t.count), onDisk.size());

        for (int i = 0; i < t.count; ++i)
        {
            EXPECT_EQ (t.fileNames[i], onDisk[static_cast<size_t> (i)]) << "index " << i;
            EXPECT_EQ (t.identifiers[i], identifierFor (t.fileNames[i])) << "index " << i;

            if (i > 0)
            {
                // Strictly increasing, so the table also holds no duplicate file names.
                EXPECT_LT (std::strcmp (t.fileNames[i - 1], t.fileNames[i]), 0) << "index " << i;
            }
        }
    }

    TEST_P (ResourceTable, EveryEntryHoldsItsFileAndATrailingZero)
    {
        const auto& t = GetParam();

        for (int i = 0; i < t.count; ++i)
        {
            const auto expected = readFile (folderOf (t) / t.fileNames[i]);

            // Starts at -1 so that a lookup which never writes the size fails the size check.
            int size = -1;
            const char* data = t.getNamedResource (t.identifiers[i], size);

            ASSERT_NE (data, nullptr) << t.identifiers[i];
            ASSERT_EQ (static_cast<size_t> (size), expected.size()) << t.identifiers[i];
            EXPECT_EQ (std::memcmp (data, expected.data(), expected.size()), 0) << t.identifiers[i];
            // The byte just past the data must be zero, so text resources can be used as C
            // strings.
            EXPECT_EQ (data[size], 0) << t.identifiers[i];

            if (std::strcmp (t.suffix, ".png") == 0)
            {
                // The eight-byte PNG signature confirms image entries hold the file unchanged from
                // its first byte.
                EXPECT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0) << t.identifiers[i];
            }
            else
            {
                // strlen equal to the size means no zero byte sits inside the text before its end.
                EXPECT_EQ (std::strlen (data), expected.size()) << t.identifiers[i] << " is not a plain string";
            }

            EXPECT_EQ (t.getOriginalFilename (t.identifiers[i]), t.fileNames[i]) << t.identifiers[i];
        }
    }

    // Null, empty, absent and upper-cased names must all yield a null pointer and a size of zero.
    TEST_P (ResourceTable, GivesNothingForMissingOrUnknownNames)
    {
        const auto& t = GetParam();

        for (const char* name : { static_cast<const char*> (nullptr), "", "no_such_resource", "BLENDER_BACK_PNG" })
        {
            // Null and empty names are skipped here, as both hash to 0 and are checked only
            // through the lookup itself.
            if (name != nullptr && *name != 0)
            {
                ASSERT_FALSE (tableHasHash (t, resourceNameHash (name))) << name;
            }

            // A nonzero starting value shows that the lookup writes 0 on a miss rather than
            // leaving the size as it was.
            int size = 12345;
            EXPECT_EQ (t.getNamedResource (name, size), nullptr);
            EXPECT_EQ (size, 0);

            // getOriginalFilename is not called with a null name.
            if (name != nullptr)
            {
                EXPECT_EQ (t.getOriginalFilename (name), nullptr) << name;
            }
        }

        // An original file name is not an identifier.
        EXPECT_EQ (t.getOriginalFilename (t.fileNames[0]), nullptr);
    }

    // A table answers for a name of another table only when the hashes happen to agree,
    // and then with its own resource of that hash.
    TEST_P (ResourceTable, AnswersNamesOfOtherTablesByHashOnly)
    {
        const auto& t = GetParam();

        for (const auto& other : tables)
        {
            if (std::strcmp (other.name, t.name) == 0)
                continue;

            // Each identifier of every other table is asked of this one; the answer must be
            // whatever this table holds under the same hash, or null with size 0 when no hash
            // agrees.
            for (int i = 0; i < other.count; ++i)
            {
                const char* name = other.identifiers[i];
                int size = -1;
                const char* data = t.getNamedResource (name, size);

                const char* expected = nullptr;
                int expectedSize = 0;

                // The expected block is found by hash through this table's own identifiers,
                // mirroring how the lookup matches names.
                for (int j = 0; j < t.count; ++j)
                    if (resourceNameHash (t.identifiers[j]) == resourceNameHash (name))
                        expected = t.getNamedResource (t.identifiers[j], expectedSize);

                EXPECT_EQ (data, expected) << name << " asked of " << t.name;
                EXPECT_EQ (size, expectedSize) << name << " asked of " << t.name;
            }
        }
    }

    // The name generator uses each table's name, so a test reads as
    // AllTables/ResourceTable.ListsEveryFileOfItsFolderInByteOrder/res.
    INSTANTIATE_TEST_SUITE_P (AllTables, ResourceTable, ::testing::ValuesIn (tables),
                              [] (const ::testing::TestParamInfo<Table>& paramInfo) { return std::string (paramInfo.param.name); });

    // Sums the counts of the .xml tables only; the image table is left out.
    TEST (ResourceTables, HoldAllFactoryPresets)
    {
        int presets = 0;
        for (const auto& t : tables)
            if (std::strcmp (t.suffix, ".xml") == 0)
                presets += t.count;

        EXPECT_EQ (presets, 629);
    }

    TEST (ResourceTables, NameKnownEntries)
    {
        // An index of -1 leaves the position unchecked and only requires the file to be present;
        // "blender_back.png" precedes "blender_back_2x.png" because '.' (46) sorts before '_'
        // (95).
        const struct { const char* table; const char* fileName; const char* identifier; int index; } cases[] = {
            { "res",   "blender_back.png",                       "blender_back_png",                   0 },
            { "res",   "blender_back_2x.png",                    "blender_back_2x_png",                1 },
            { "res",   "lid_front.png",                          "lid_front_png",                      18 },
            { "res",   "wooden_btn_regular.png",                 "wooden_btn_regular_png",             38 },
            { "res",   "wooden_btn_regular_2x.png",              "wooden_btn_regular_2x_png",          39 },
            { "beat",  "EDM_Bass_Clear_Defined.xml",             "EDM_Bass_Clear_Defined_xml",         0 },
            { "grind", "808_Anchor_002.xml",                     "_808_Anchor_002_xml",                0 },
            { "grind", "Hip-Hop_Laid-Back_Groove.xml",           "HipHop_LaidBack_Groove_xml",         -1 },
            { "mix",   "EQ_Airy_(High-End_Shelf_Boost).xml",     "EQ_Airy_HighEnd_Shelf_Boost_xml",    -1 },
            { "mix",   "EQ_Fullness_)Broad_Low-Mid_Boost).xml",  "EQ_Fullness_Broad_LowMid_Boost_xml", -1 },
            { "pop",   "Pop-_Radio_Ready.xml",                   "Pop_Radio_Ready_xml",                -1 },
        };

        for (const auto& c : cases)
        {
            const auto t = std::find_if (std::begin (tables), std::end (tables),
                                         [&] (const Table& x) { return std::strcmp (x.name, c.table) == 0; });
            ASSERT_NE (t, std::end (tables));

            const auto end = t->fileNames + t->count;
            const auto found = std::find_if (t->fileNames, end, [&] (const char* f) { return std::strcmp (f, c.fileName) == 0; });
            ASSERT_NE (found, end) << c.fileName;

            const auto index = static_cast<int> (found - t->fileNames);
            // Only cases with a pinned index check the position; every case checks the identifier
            // and the reverse lookup.
            if (c.index >= 0)
            {
                EXPECT_EQ (index, c.index) << c.fileName;
            }

            EXPECT_STREQ (t->identifiers[index], c.identifier);
            EXPECT_STREQ (t->getOriginalFilename (c.identifier), c.fileName);
        }
    }

    // The named constants are the same blocks that the lookup returns, with sizes known
    // at compile time.
    TEST (ResourceTables, NamedConstantsMatchTheLookup)
    {
        // Both operands must be constant expressions for this to compile, which is the check
        // itself.
        static_assert (pelmoria::res::eq_dark_pngSize > 0 && pelmoria::beat::namedResourceListSize == 130,
                       "sizes are compile-time constants");

        const struct
        {
            const char* (*getNamedResource) (const char*, int&);
            const char* identifier;
            const char* block;
            int size;
        } cases[] = {
            { pelmoria::res::getNamedResource,   "blender_back_png",                pelmoria::res::blender_back_png,                pelmoria::res::blender_back_pngSize },
            { pelmoria::res::getNamedResource,   "eq_dark_png",                     pelmoria::res::eq_dark_png,                     pelmoria::res::eq_dark_pngSize },
            { pelmoria::res::getNamedResource,   "turbo_on_png",                    pelmoria::res::turbo_on_png,                    pelmoria::res::turbo_on_pngSize },
            { pelmoria::beat::getNamedResource,  "EDM_Bass_Clear_Defined_xml",      pelmoria::beat::EDM_Bass_Clear_Defined_xml,     pelmoria::beat::EDM_Bass_Clear_Defined_xmlSize },
            { pelmoria::grind::getNamedResource, "_808_Anchor_002_xml",             pelmoria::grind::_808_Anchor_002_xml,           pelmoria::grind::_808_Anchor_002_xmlSize },
            { pelmoria::mix::getNamedResource,   "EQ_Airy_HighEnd_Shelf_Boost_xml", pelmoria::mix::EQ_Airy_HighEnd_Shelf_Boost_xml, pelmoria::mix::EQ_Airy_HighEnd_Shelf_Boost_xmlSize },
            { pelmoria::pop::getNamedResource,   "Pop_Radio_Ready_xml",             pelmoria::pop::Pop_Radio_Ready_xml,             pelmoria::pop::Pop_Radio_Ready_xmlSize },
        };

        // Comparing pointers, not contents, shows the lookup returns the named constant's own
        // block.
        for (const auto& c : cases)
        {
            int size = -1;
            EXPECT_EQ (c.getNamedResource (c.identifier, size), c.block) << c.identifier;
            EXPECT_EQ (size, c.size) << c.identifier;
        }

        // Ties one named constant's compile-time size to the file on disk and checks its trailing
        // zero through the constant as well.
        const auto back = readFile (fs::path (PELMORIA_RESOURCE_DIR) / "images" / "blender_back.png");
        EXPECT_EQ (static_cast<size_t> (pelmoria::res::blender_back_pngSize), back.size());
        EXPECT_EQ (pelmoria::res::blender_back_png[pelmoria::res::blender_back_pngSize], 0);
    }

    // The lookup answers for any string with a matching hash, while the original file name lookup
    // does not.
    TEST (ResourceTables, CompareOnlyTheHashOfAName)
    {
        // Raising one character by 1 and lowering the next by 31 keeps the hash.
        std::string alias = "eq_dark_png";
        // Position 0 counts 31 times more than position 1 in the hash, so +1 there and -31 here
        // cancel: "eq_dark_png" becomes "fR_dark_png" with the same hash.
        alias[0] = static_cast<char> (alias[0] + 1);
        alias[1] = static_cast<char> (alias[1] - 31);
        ASSERT_EQ (resourceNameHash (alias.c_str()), resourceNameHash ("eq_dark_png"));

        // The alias is answered with the eq_dark_png block itself and its size, since only hashes
        // are compared.
        int size = -1;
        EXPECT_EQ (pelmoria::res::getNamedResource (alias.c_str(), size), pelmoria::res::eq_dark_png) << alias;
        EXPECT_EQ (size, pelmoria::res::eq_dark_pngSize);

        // The file name lookup compares the whole string.
        EXPECT_EQ (pelmoria::res::getNamedResourceOriginalFilename (alias.c_str()), nullptr);
    }
}
