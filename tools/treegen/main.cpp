// treegen: writes a seeded test tree, e.g. `treegen --entries 1000000 --seed 7 /tmp/tree`.
#include "TreeGenerator.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: treegen [--entries N] [--seed S] [--depth D] [--threads T] [--list] FOLDER\n"
        "  Writes N files and folders below FOLDER (made when missing).\n"
        "  --list prints the planned entries instead of writing them.\n");
    return 2;
}

// Accepts only text that is a number to its end: "12x" fails on the x, empty text on end == text,
// and overflow on errno, which is cleared first because strtoull() does not reset it.
bool parseNumber(const char* text, unsigned long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

} // namespace

// Exits with 0 on success, 1 when writing fails and 2 for wrong arguments.
int main(int argc, char** argv)
{
    treegen::TreeOptions options;
    unsigned long long threads = 0;
    bool list = false;
    std::string root;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        unsigned long long value = 0;
        // Consumes the following argument, and runs only once the option's name has matched. A
        // missing or bad number makes that condition false, and as the option starts with "-" it
        // cannot pass for a folder and ends in usage().
        auto number
            = [&](unsigned long long& out) { return i + 1 < argc && parseNumber(argv[++i], out); };
        if (arg == "--entries" && number(value))
            options.entries = value;
        else if (arg == "--seed" && number(value))
            options.seed = value;
        else if (arg == "--depth" && number(value) && value > 0 && value < 1000)
            options.maxDepth = static_cast<unsigned>(value);
        else if (arg == "--threads" && number(threads))
            ;
        else if (arg == "--list")
            list = true;
        else if (!arg.empty() && arg[0] != '-' && root.empty())
            root = arg;
        else
            return usage();
    }
    const auto plan = treegen::TreePlan::make(options);
    if (list) {
        plan.forEachEntry([](const treegen::PlannedEntry& entry) {
            std::printf("%s%s\n", entry.relativePath.c_str(), entry.isDirectory ? "/" : "");
        });
        return 0;
    }
    // A folder is needed only for writing, so --list works without one.
    if (root.empty())
        return usage();
    std::string error;
    // A thread count left at 0 asks write() for one worker per core.
    if (!plan.write(root, &error, static_cast<unsigned>(threads))) {
        std::fprintf(stderr, "treegen: %s\n", error.c_str());
        return 1;
    }
    std::printf("%llu entries (%llu folders, deepest level %u) below %s\n",
        static_cast<unsigned long long>(plan.entryCount()),
        static_cast<unsigned long long>(plan.folderCount()), plan.deepestLevel(), root.c_str());
    return 0;
}
