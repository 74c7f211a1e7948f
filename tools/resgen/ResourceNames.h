// Naming rules of the generated resource tables: how a source file name becomes the
// C++ identifier of its resource, and which sets of file names cannot form one table.
// Used by resgen; header-only so that the tests can check the rules directly.

#pragma once

#include "PelmoriaResourceHash.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelmoria::resgen
{
    /** The identifier of the resource made from a file name: every space and every '.'
        becomes '_'; every other character that is not an ASCII letter, digit or '_' is
        dropped (each byte of a multi-byte UTF-8 character counts as one such character);
        if the result begins with a digit, '_' is put in front.
        "Hip-Hop_Laid-Back_Groove.xml" gives "HipHop_LaidBack_Groove_xml". */
    inline std::string identifierFor (std::string_view fileName)
    {
        std::string identifier;
        identifier.reserve (fileName.size() + 1);

        for (const char c : fileName)
        {
            if (c == ' ' || c == '.')
                identifier += '_';
            else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
                identifier += c;
        }

        if (! identifier.empty() && identifier.front() >= '0' && identifier.front() <= '9')
            identifier.insert (identifier.begin(), '_');

        return identifier;
    }

    /** True for the C++ keywords and alternative operator tokens, which cannot name a resource. */
    inline bool isCppKeyword (std::string_view word)
    {
        static const std::set<std::string_view> keywords {
            "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
            "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
            "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
            "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
            "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
            "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
            "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
            "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
            "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
            "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using",
            "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq"
        };

        return keywords.count (word) != 0;
    }

    /** Names the generated code of every table declares itself, or uses inside its
        functions; a resource identifier equal to one of them would clash or be shadowed. */
    inline bool isReservedTableName (std::string_view word)
    {
        static const std::set<std::string_view> reserved {
            "namedResourceList", "namedResourceListSize", "originalFilenames",
            "getNamedResource", "getNamedResourceOriginalFilename",
            "resourceNameUTF8", "dataSizeInBytes", "index"
        };

        return reserved.count (word) != 0;
    }

    /** Everything that keeps the given file names from forming one table, one message per
        problem; an empty result means the table can be generated. A table fails when a name
        gives no usable identifier (empty, a keyword or a name the table itself uses), when
        two files give the same identifier, when an identifier equals another one's size
        constant ("x" and "xSize"), or when two identifiers have the same hash, because the
        lookup compares hashes only. */
    inline std::vector<std::string> findTableProblems (const std::vector<std::string>& fileNames)
    {
        std::vector<std::string> problems;

        std::map<std::string, std::string> fileOfIdentifier;
        std::map<std::uint32_t, std::string> identifierOfHash;

        for (const auto& fileName : fileNames)
        {
            const auto identifier = identifierFor (fileName);
            const auto quotedFile = "\"" + fileName + "\"";

            if (identifier.empty())
            {
                problems.push_back (quotedFile + " gives an empty identifier");
                continue;
            }

            if (isCppKeyword (identifier) || isReservedTableName (identifier))
            {
                problems.push_back (quotedFile + " gives the identifier " + identifier
                                    + ", which is a C++ keyword or a name the table uses itself");
                continue;
            }

            const auto [existing, inserted] = fileOfIdentifier.emplace (identifier, fileName);

            if (! inserted)
            {
                problems.push_back (quotedFile + " and \"" + existing->second
                                    + "\" both give the identifier " + identifier);
                continue;
            }

            const auto hash = resourceNameHash (identifier.c_str());
            const auto [other, hashIsNew] = identifierOfHash.emplace (hash, identifier);

            if (! hashIsNew)
                problems.push_back ("the identifiers " + identifier + " (" + quotedFile + ") and "
                                    + other->second + " (\"" + fileOfIdentifier[other->second]
                                    + "\") have the same hash " + std::to_string (hash));
        }

        for (const auto& [identifier, fileName] : fileOfIdentifier)
        {
            const auto sizeName = identifier + "Size";
            const auto clash = fileOfIdentifier.find (sizeName);

            if (clash != fileOfIdentifier.end())
                problems.push_back ("the identifier " + sizeName + " (\"" + clash->second
                                    + "\") equals the size constant of " + identifier
                                    + " (\"" + fileName + "\")");
        }

        return problems;
    }
}
