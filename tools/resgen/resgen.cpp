// resgen: turns a folder of files into a compiled-in resource table.
//
// For one table it writes a header declaring the table, an index source with the name
// lists and the two lookup functions, and one or more data sources holding the bytes.
// Output is deterministic, and a file whose content would not change is left untouched,
// so an unchanged or partly changed table recompiles only what it must.
// See README.md beside this file for the generated interface.

#include "ResourceNames.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
namespace resgen = pelmoria::resgen;
using pelmoria::resourceNameHash;

namespace
{
    const char* const usage =
        "usage: resgen --namespace NS --output-dir DIR --header NAME.h [options] FILES...\n"
        "       resgen --namespace NS --output-dir DIR --header NAME.h [options] --input-dir DIR --pattern SUFFIX\n"
        "       resgen --namespace NS --output-dir DIR --header NAME.h [options] --input-list FILE\n"
        "\n"
        "  --namespace NS       namespace of the table, e.g. pelmoria::res\n"
        "  --output-dir DIR     where the sources NAME.cpp and NAME_data1.cpp ... go\n"
        "  --header NAME.h      file name of the generated header\n"
        "  --header-dir DIR     where the header goes (default: the output dir)\n"
        "  --data-files N       spread the bytes over N data sources (default 1)\n"
        "  --format F           'string' (default, fast to compile) or 'numbers' (byte lists)\n"
        "  --input-dir DIR      take the regular files in DIR (not recursive) ...\n"
        "  --pattern SUFFIX     ... whose names end with SUFFIX, e.g. .png\n"
        "  --input-list FILE    take the files listed in FILE, one path per line\n";

    struct Options
    {
        std::string nameSpace, headerName, format = "string", pattern;
        fs::path outputDir, headerDir, inputDir, inputList;
        int dataFiles = 1;
        std::vector<fs::path> inputs;
    };

    struct Resource
    {
        std::string fileName, identifier;
        std::string bytes;
        std::uint32_t hash = 0;
    };

    [[noreturn]] void fail (const std::string& message)
    {
        throw std::runtime_error (message);
    }

    bool isIdentifier (std::string_view s)
    {
        return ! s.empty() && resgen::identifierFor (s) == s && ! resgen::isCppKeyword (s);
    }

    Options parseArguments (int argc, char** argv)
    {
        Options options;
        const std::vector<std::string> args (argv + 1, argv + argc);

        for (size_t i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];

            auto value = [&]() -> const std::string&
            {
                if (i + 1 >= args.size())
                    fail ("option " + arg + " needs a value");

                return args[++i];
            };

            if (arg == "--namespace")          options.nameSpace = value();
            else if (arg == "--output-dir")    options.outputDir = value();
            else if (arg == "--header")        options.headerName = value();
            else if (arg == "--header-dir")    options.headerDir = value();
            else if (arg == "--format")        options.format = value();
            else if (arg == "--input-dir")     options.inputDir = value();
            else if (arg == "--pattern")       options.pattern = value();
            else if (arg == "--input-list")    options.inputList = value();
            else if (arg == "--data-files")
            {
                const auto& text = value();
                char* end = nullptr;
                const auto n = std::strtol (text.c_str(), &end, 10);

                if (end == text.c_str() || *end != 0 || n < 1 || n > 64)
                    fail ("--data-files needs a number from 1 to 64, not " + text);

                options.dataFiles = static_cast<int> (n);
            }
            else if (arg == "--help" || arg == "-h")
            {
                std::cout << usage;
                std::exit (0);
            }
            else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-')
                fail ("unknown option " + arg);
            else
                options.inputs.emplace_back (arg);
        }

        if (options.nameSpace.empty() || options.outputDir.empty() || options.headerName.empty())
            fail ("--namespace, --output-dir and --header are required");

        for (size_t start = 0;;)
        {
            const auto end = options.nameSpace.find ("::", start);
            const auto part = std::string_view (options.nameSpace).substr (start, end == std::string::npos ? std::string::npos : end - start);

            if (! isIdentifier (part))
                fail ("not a namespace name: " + options.nameSpace);

            if (end == std::string::npos)
                break;

            start = end + 2;
        }

        if (fs::path (options.headerName).filename() != options.headerName || fs::path (options.headerName).extension() != ".h")
            fail ("--header must be a plain file name ending in .h, not " + options.headerName);

        if (options.format != "string" && options.format != "numbers")
            fail ("--format must be 'string' or 'numbers'");

        if (options.headerDir.empty())
            options.headerDir = options.outputDir;

        if (options.inputDir.empty() != options.pattern.empty())
            fail ("--input-dir and --pattern go together");

        return options;
    }

    std::string readFile (const fs::path& path)
    {
        std::ifstream in (path, std::ios::binary);

        if (! in)
            fail ("cannot read " + path.string());

        std::string content ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

        if (in.bad())
            fail ("cannot read " + path.string());

        return content;
    }

    std::vector<fs::path> collectInputs (const Options& options)
    {
        auto inputs = options.inputs;

        if (! options.inputDir.empty())
            for (const auto& entry : fs::directory_iterator (options.inputDir))
            {
                const auto name = entry.path().filename().string();

                if (entry.is_regular_file() && name.size() > options.pattern.size()
                     && name.compare (name.size() - options.pattern.size(), std::string::npos, options.pattern) == 0)
                    inputs.push_back (entry.path());
            }

        if (! options.inputList.empty())
        {
            std::istringstream list (readFile (options.inputList));

            for (std::string line; std::getline (list, line);)
            {
                if (! line.empty() && line.back() == '\r')
                    line.pop_back();

                if (! line.empty())
                    inputs.emplace_back (line);
            }
        }

        if (inputs.empty())
            fail ("no input files");

        return inputs;
    }

    std::vector<Resource> loadResources (const std::vector<fs::path>& inputs)
    {
        std::vector<Resource> resources;

        for (const auto& path : inputs)
        {
            Resource r;
            r.fileName = path.filename().string();
            r.identifier = resgen::identifierFor (r.fileName);
            r.hash = resourceNameHash (r.identifier.c_str());
            resources.push_back (std::move (r));
        }

        // Plain byte order of the file names, as strcmp sorts them.
        std::vector<size_t> order (inputs.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;

        std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b)
                          { return resources[a].fileName < resources[b].fileName; });

        std::vector<std::string> names;
        for (const auto& r : resources)
            names.push_back (r.fileName);

        if (const auto problems = resgen::findTableProblems (names); ! problems.empty())
        {
            std::string message = "cannot make one table of these files:";
            for (const auto& p : problems)
                message += "\n  " + p;
            fail (message);
        }

        std::vector<Resource> sorted;
        for (const auto i : order)
        {
            resources[i].bytes = readFile (inputs[i]);
            sorted.push_back (std::move (resources[i]));
        }

        for (const auto& r : sorted)
            if (r.bytes.size() > 0x7fffffffu - 1u)
                fail (r.fileName + " is too large for a resource");

        return sorted;
    }

    // A byte as it may stand inside a string literal. Octal escapes take at most three
    // digits, so always writing three keeps a following digit out of the escape; '?' is
    // escaped so that no trigraph can form.
    void appendEscaped (std::string& out, unsigned char c)
    {
        switch (c)
        {
            case '"':  out += "\\\""; return;
            case '\\': out += "\\\\"; return;
            case '?':  out += "\\?";  return;
            case '\n': out += "\\n";  return;
            case '\t': out += "\\t";  return;
            default:   break;
        }

        if (c >= 0x20 && c < 0x7f)
        {
            out += static_cast<char> (c);
            return;
        }

        out += '\\';
        out += static_cast<char> ('0' + ((c >> 6) & 7));
        out += static_cast<char> ('0' + ((c >> 3) & 7));
        out += static_cast<char> ('0' + (c & 7));
    }

    std::string literal (std::string_view text)
    {
        std::string out = "\"";
        for (const char c : text)
            appendEscaped (out, static_cast<unsigned char> (c));
        return out + "\"";
    }

    std::string blockName (size_t index)
    {
        return "resourceBlock" + std::to_string (index);
    }

    std::string generatedNote (const Options& options, size_t count)
    {
        return "// Resource table " + options.nameSpace + ", generated by resgen from "
             + std::to_string (count) + " files.\n// Do not edit: the build writes this file anew.\n";
    }

    std::string makeHeader (const Options& options, const std::vector<Resource>& resources)
    {
        std::ostringstream out;
        out << generatedNote (options, resources.size())
            << "\n#pragma once\n\nnamespace " << options.nameSpace << "\n{\n";

        for (const auto& r : resources)
            out << "    // " << literal (r.fileName) << "\n"
                << "    extern const char* " << r.identifier << ";\n"
                << "    const int " << r.identifier << "Size = " << r.bytes.size() << ";\n\n";

        out << "    // Number of resources in this table.\n"
               "    const int namedResourceListSize = " << resources.size() << ";\n\n"
               "    // Identifiers of the resources, in byte order of their source file names.\n"
               "    extern const char* namedResourceList[namedResourceListSize];\n\n"
               "    // Source file names, same index as namedResourceList.\n"
               "    extern const char* originalFilenames[namedResourceListSize];\n\n"
               "    // The block of the resource with the given identifier, and its size (without the\n"
               "    // zero byte that follows every block). A null, empty or unknown name gives nullptr\n"
               "    // and a size of 0. Only the hash of the name is compared.\n"
               "    const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);\n\n"
               "    // The source file name of the resource with the given identifier, or nullptr.\n"
               "    const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);\n"
               "}\n";

        return out.str();
    }

    std::string makeIndexSource (const Options& options, const std::vector<Resource>& resources)
    {
        std::ostringstream out;
        out << generatedNote (options, resources.size())
            << "\n#include \"" << options.headerName << "\"\n"
               "#include \"PelmoriaResourceHash.h\"\n\n"
               "#include <cstring>\n\n"
               "namespace " << options.nameSpace << "\n{\n"
               "const char* namedResourceList[namedResourceListSize] =\n{\n";

        for (const auto& r : resources)
            out << "    " << literal (r.identifier) << ",\n";

        out << "};\n\nconst char* originalFilenames[namedResourceListSize] =\n{\n";

        for (const auto& r : resources)
            out << "    " << literal (r.fileName) << ",\n";

        out << "};\n\n"
               "const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)\n"
               "{\n"
               "    if (resourceNameUTF8 != nullptr && resourceNameUTF8[0] != 0)\n"
               "    {\n"
               "        switch (::pelmoria::resourceNameHash (resourceNameUTF8))\n"
               "        {\n";

        for (const auto& r : resources)
            out << "            case " << r.hash << "u:  dataSizeInBytes = " << r.identifier << "Size;  return "
                << r.identifier << ";\n";

        out << "            default: break;\n"
               "        }\n"
               "    }\n\n"
               "    dataSizeInBytes = 0;\n"
               "    return nullptr;\n"
               "}\n\n"
               "const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)\n"
               "{\n"
               "    if (resourceNameUTF8 != nullptr)\n"
               "        for (int index = 0; index < namedResourceListSize; ++index)\n"
               "            if (::std::strcmp (namedResourceList[index], resourceNameUTF8) == 0)\n"
               "                return originalFilenames[index];\n\n"
               "    return nullptr;\n"
               "}\n"
               "}\n";

        return out.str();
    }

    void appendStringBlock (std::string& out, const std::string& bytes)
    {
        constexpr size_t lineLength = 120;

        out += "    \"";
        size_t column = 0;

        for (const char c : bytes)
        {
            if (column >= lineLength)
            {
                out += "\"\n    \"";
                column = 0;
            }

            const auto before = out.size();
            appendEscaped (out, static_cast<unsigned char> (c));
            column += out.size() - before;
        }

        out += "\"";
    }

    void appendNumberBlock (std::string& out, const std::string& bytes)
    {
        constexpr size_t perLine = 32;

        for (size_t i = 0; i < bytes.size(); ++i)
        {
            out += (i % perLine == 0) ? "    " : "";
            out += std::to_string (static_cast<unsigned char> (bytes[i]));
            out += (i % perLine == perLine - 1) ? ",\n" : ",";
        }

        out += (bytes.size() % perLine == 0) ? "    0" : "0";
    }

    // Spreads the resources over the data sources so that they hold about equal numbers
    // of bytes: largest first, each into the least filled source (ties: lowest index).
    std::vector<int> assignToDataFiles (const std::vector<Resource>& resources, int dataFiles)
    {
        std::vector<size_t> order (resources.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;

        std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b)
                          { return resources[a].bytes.size() > resources[b].bytes.size(); });

        std::vector<size_t> filled (static_cast<size_t> (dataFiles), 0);
        std::vector<int> fileOf (resources.size(), 0);

        for (const auto i : order)
        {
            const auto least = std::min_element (filled.begin(), filled.end()) - filled.begin();
            fileOf[i] = static_cast<int> (least);
            filled[static_cast<size_t> (least)] += resources[i].bytes.size() + 1;
        }

        return fileOf;
    }

    std::string makeDataSource (const Options& options, const std::vector<Resource>& resources,
                                const std::vector<int>& fileOf, int file)
    {
        std::string out = generatedNote (options, resources.size());
        out += "\n#include \"" + options.headerName + "\"\n\n";

        const bool asNumbers = options.format == "numbers";

        if (! asNumbers)
            out += "// Long string literals are the fastest way to compile bytes; the compilers this\n"
                   "// project supports take them at any length.\n"
                   "#if defined (__clang__)\n"
                   " #pragma clang diagnostic ignored \"-Woverlength-strings\"\n"
                   "#elif defined (__GNUC__)\n"
                   " #pragma GCC diagnostic ignored \"-Woverlength-strings\"\n"
                   "#endif\n\n";

        out += "namespace\n{\n";

        std::string definitions;

        for (size_t i = 0; i < resources.size(); ++i)
        {
            if (fileOf[i] != file)
                continue;

            const auto& r = resources[i];
            const auto size = std::to_string (r.bytes.size() + 1);

            out += "// " + literal (r.fileName) + ": " + std::to_string (r.bytes.size())
                 + " bytes and a terminating zero\n";

            if (asNumbers)
            {
                out += "const unsigned char " + blockName (i) + "[" + size + "] =\n{\n";
                appendNumberBlock (out, r.bytes);
                out += "\n};\n\n";
                definitions += "const char* " + r.identifier + " = reinterpret_cast<const char*> (::"
                             + blockName (i) + ");\n";
            }
            else
            {
                out += "const char " + blockName (i) + "[" + size + "] =\n";
                appendStringBlock (out, r.bytes);
                out += ";\n\n";
                definitions += "const char* " + r.identifier + " = ::" + blockName (i) + ";\n";
            }
        }

        out += "}\n\nnamespace " + options.nameSpace + "\n{\n" + definitions + "}\n";
        return out;
    }

    // Writes the file only if its content differs, through a temporary file and a rename
    // so that an interrupted build never leaves a half-written source behind.
    void writeIfChanged (const fs::path& path, const std::string& content)
    {
        std::error_code error;
        if (fs::exists (path, error) && fs::file_size (path, error) == content.size() && readFile (path) == content)
            return;

        fs::create_directories (path.parent_path());

        auto temporary = path;
        temporary += ".tmp";

        {
            std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
            out.write (content.data(), static_cast<std::streamsize> (content.size()));
            out.close();

            if (! out)
                fail ("cannot write " + temporary.string());
        }

        fs::rename (temporary, path);
    }

    int run (int argc, char** argv)
    {
        const auto options = parseArguments (argc, argv);
        const auto resources = loadResources (collectInputs (options));
        const auto stem = fs::path (options.headerName).stem().string();

        writeIfChanged (options.headerDir / options.headerName, makeHeader (options, resources));
        writeIfChanged (options.outputDir / (stem + ".cpp"), makeIndexSource (options, resources));

        const auto fileOf = assignToDataFiles (resources, options.dataFiles);

        for (int file = 0; file < options.dataFiles; ++file)
            writeIfChanged (options.outputDir / (stem + "_data" + std::to_string (file + 1) + ".cpp"),
                            makeDataSource (options, resources, fileOf, file));

        return 0;
    }
}

int main (int argc, char** argv)
{
    try
    {
        return run (argc, argv);
    }
    catch (const std::exception& e)
    {
        std::cerr << "resgen: error: " << e.what() << "\n";

        if (std::string_view (e.what()).find ("required") != std::string_view::npos)
            std::cerr << "\n" << usage;

        return 1;
    }
}
