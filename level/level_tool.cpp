/*
 * Runs the `vaultline level` sub-commands on .vr level files. runLevelTool finds the row for the
 * first argument in one static table, puts the remaining arguments into the context and returns
 * the int of the row's function as the exit status. decode and check both start from
 * readPlainText, while encode takes plain text from standard input and scrambles it with the same
 * EncryptDecrypt call that unscrambles it. The streams in the context are used without a null
 * test, so in, out and err must be set before the call; only the scene function may be empty.
 */
#include "level/level_tool.h"

#include <istream>
#include <iterator>
#include <ostream>

#include "engine/base/text.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/storage/files.h"
#include "level/encryptor_decryptor.h"
#include "level/level_prefab.h"
#include "level/level_recorder.h"
#include "level/level_text.h"

namespace vl::game {

namespace {

// The command is a plain function pointer, so what it works on has to reach it through the
// context. An empty arguments string is allowed, and printUsage then leaves out the space before
// it.
struct Row {
    std::string name, arguments, summary;
    LevelToolCommand command;
};

// Declared ahead because of a circle: the commands report through usageError, which prints
// table(), which in turn names the commands.
int usageError(LevelToolContext& c, const std::string& message);

// Reads and unscrambles the file of args[0]; false after telling why.
bool readPlainText(LevelToolContext& c, std::string& plain) {
    if (c.args.size() != 1) {
        usageError(c, "expects one FILE.vr");
        return false;
    }
    std::string line, problem;
    if (!readLevelFileLine(c.args[0], line, problem)) {
        *c.err << "vaultline level: " << problem << "\n";
        return false;
    }
    // Damage is only a warning: the text is still handed back, so decode prints it and check goes
    // on to list its problems.
    bool damaged = false;
    plain = EncryptorDecryptor::EncryptDecrypt(line, &damaged);
    if (damaged)
        *c.err << "vaultline level: " << printable(c.args[0], 200)
               << ": the text holds characters no level file holds (shown as U+FFFD)\n";
    return true;
}

int decode(LevelToolContext& c) {
    std::string plain;
    if (!readPlainText(c, plain)) return 1;
    *c.out << plain << "\n";
    return 0;
}

int encode(LevelToolContext& c) {
    std::string outPath;
    // "--out" takes the next argument as its value, so as the last argument it falls through to
    // the usage error. When it is given twice, the later path wins.
    for (std::size_t i = 0; i < c.args.size(); ++i) {
        if (c.args[i] == "--out" && i + 1 < c.args.size())
            outPath = c.args[++i];
        else
            return usageError(c, "unexpected argument \"" + printable(c.args[i], 80) + "\"");
    }
    std::string text;
    char buffer[65536];
    // The last, short block makes read() fail although it delivered bytes, so gcount() decides
    // whether there is more to append. With 70000 bytes the first round gets 65536, the second
    // fails with 4464 that still count, and the third gets 0 and ends the loop.
    while (c.in->read(buffer, sizeof buffer) || c.in->gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(c.in->gcount()));
        // Tested after each block, so the text held in memory passes the limit by one buffer at
        // most.
        if (text.size() > kMaxVrFileBytes) {
            *c.err << "vaultline level encode: standard input is over "
                   << (kMaxVrFileBytes >> 20) << " MB\n";
            return 1;
        }
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // This has to come before the decoding loop below, which takes the length of a character from
    // its first byte and reads the following bytes without a range test.
    if (!isValidUtf8(text)) {
        *c.err << "vaultline level encode: standard input is not UTF-8 text\n";
        return 1;
    }
    // One line of level characters: anything else would not survive the scramble and the
    // line reader.
    std::u32string wide;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The first byte gives the length n, and the mask keeps its payload bits. For the bytes C3
        // A9, n is 2 and the mask 0x1F, which leaves 3; shifting by 6 and adding 0x29 gives
        // U+00E9.
        const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        char32_t cp = n == 1 ? b : (b & (0xFF >> (n + 1)));
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
        if (!isLevelTextCharacter(cp)) {
            *c.err << "vaultline level encode: byte " << i + 1
                   << " of standard input is a character no level text holds"
                   << (cp == '\n' || cp == '\r' ? " (a level text is one line)" : "") << "\n";
            return 1;
        }
        i += n;
    }
    // Parse problems do not stop the encoding, so an unfinished level can still be written; check
    // is the command that fails on them.
    const ParsedLevelText parsed = parseLevelText(text);
    for (const LevelTextProblem& p : parsed.problems)
        *c.err << "vaultline level encode: warning: " << p.message << "\n";
    std::string bytes = EncryptorDecryptor::EncryptDecrypt(text);
    // Added after the scramble, so that it stays a real line end instead of being scrambled with
    // the text.
    bytes += '\n';
    // An empty value for "--out" counts as none. Standard output carries nothing but the file's
    // bytes here, and the "wrote" message below goes to the error stream.
    if (outPath.empty()) {
        *c.out << bytes;
        return 0;
    }
    if (storage::WriteResult w = storage::writeFileAtomic(outPath, bytes); !w) {
        *c.err << "vaultline level encode: " << w.error << "\n";
        return 1;
    }
    *c.err << "vaultline level encode: wrote " << printable(outPath, 200) << "\n";
    return 0;
}

// The rules piece up to the names has one mode marker and five ability digits, each
// followed by ".".
bool rulesHaveSixDigits(const std::string& plain) {
    // The rules run from the first "=" to the first "#", or to the end when there is no "#".
    const std::size_t eq = plain.find('=');
    if (eq == std::string::npos) return false;
    std::string_view rules = std::string_view(plain).substr(eq + 1);
    rules = rules.substr(0, rules.find('#'));
    // Six digits and six dots make 12 characters, as in "1.0.1.1.0.0.". The fixed even length also
    // keeps rules[i + 1] in range in the loop.
    if (rules.size() != 12) return false;
    for (std::size_t i = 0; i < rules.size(); i += 2)
        if (rules[i] < '0' || rules[i] > '2' || rules[i + 1] != '.') return false;
    return true;
}

// Collects the problems instead of stopping at the first, so one run shows them together. They are
// the command's result and go to standard output, each line led by the file name.
int check(LevelToolContext& c) {
    std::string plain;
    if (!readPlainText(c, plain)) return 1;
    const std::string file = printable(c.args[0], 200);
    std::vector<std::string> problems;
    const ParsedLevelText parsed = parseLevelText(plain, true);
    for (const LevelTextProblem& p : parsed.problems) problems.push_back(p.message);
    if (parsed.hasSeparator && !rulesHaveSixDigits(plain))
        problems.push_back("the rules are not one mode marker (1 run, 2 combat) and five "
                           "ability digits (0 or 1), each followed by \".\"");

    // The catalogue stays null when the scene function is empty or returns null, or when the
    // template is missing or cannot be instantiated. That counts as a problem itself, so check
    // then ends with status 1.
    Scene* scene = c.scene ? c.scene() : nullptr;
    const ArrayHolder* catalogue = nullptr;
    if (scene && scene->engine().templates().has(kLevelCatalogueTemplate))
        if (SceneObject* o = scene->instantiate(kLevelCatalogueTemplate))
            catalogue = o->getComponent<ArrayHolder>();
    if (!catalogue) {
        problems.push_back("this build has no level catalogue: the objects cannot be checked");
    } else if (parsed.hasSeparator) {
        int finishes = 0, robots = 0, spawns = 0;
        const std::vector<CatalogueTemplateInfo>& entries = catalogue->entries(*scene);
        for (std::size_t r = 0; r < parsed.records.size(); ++r) {
            // An entry must be placeable as well as have the number, so the number of an entry
            // that is not placeable is reported as missing too.
            const std::int32_t n = parsed.records[r].number;
            const CatalogueTemplateInfo* entry = nullptr;
            for (const CatalogueTemplateInfo& e : entries)
                if (e.placeable && e.number == n) {
                    entry = &e;
                    break;
                }
            if (!entry) {
                problems.push_back("object " + std::to_string(r + 1) + ": catalogue number " +
                                   std::to_string(n) + " is not in the catalogue");
                continue;
            }
            // Counted per placed object, so the same finish line placed twice counts as 2. Objects
            // with unknown numbers were skipped above and add nothing.
            finishes += entry->finish;
            robots += entry->robot;
            spawns += entry->spawn;
        }
        // Without flag pieces the finish and robot rules are left out; the spawn point is required
        // either way. A combat level with one finish line and no robot gets two messages here.
        if (parsed.rules.flagPieces > 0) {
            if (parsed.rules.runLevel() && finishes != 1)
                problems.push_back("a run level needs exactly one finish line; it has " +
                                   std::to_string(finishes));
            if (!parsed.rules.runLevel() && finishes > 0)
                problems.push_back("a combat level has no finish line; it has " +
                                   std::to_string(finishes));
            if (!parsed.rules.runLevel() && robots == 0)
                problems.push_back("a combat level needs a robot; it has none");
        }
        if (spawns == 0) problems.push_back("the level has no spawn point");
    }
    for (const std::string& p : problems) *c.out << file << ": " << p << "\n";
    if (!problems.empty()) return 1;
    *c.out << file << ": ok, " << parsed.records.size() << " objects, "
           << (parsed.rules.runLevel() ? "run" : "combat") << " level \""
           << printable(parsed.rules.LevelName, 40) << "\" by \""
           << printable(parsed.rules.CreatorName, 40) << "\"\n";
    return 0;
}

// A function-local static is built on first use, so addLevelToolCommand can run during the static
// initialisation of another file and still find the built-in rows.
std::vector<Row>& table() {
    static std::vector<Row> rows = {
        {"decode", "FILE.vr", "prints the plain level text", decode},
        {"encode", "[--out FILE.vr]",
         "turns the plain level text on standard input into a .vr file (standard output "
         "without --out)",
         encode},
        {"check", "FILE.vr", "lists every problem of the level; exit status 1 when there is one",
         check},
    };
    return rows;
}

void printUsage(std::ostream& out) {
    out << "usage: vaultline level <command> [arguments]\n";
    for (const Row& r : table())
        out << "  level " << r.name << (r.arguments.empty() ? "" : " " + r.arguments) << "\n      "
            << r.summary << "\n";
}

int usageError(LevelToolContext& c, const std::string& message) {
    *c.err << "vaultline level: " << message << "\n";
    printUsage(*c.err);
    return 2;
}

}  // namespace

void addLevelToolCommand(std::string name, std::string arguments, std::string summary,
                         LevelToolCommand command) {
    // A replaced command keeps its place in the usage list. The return matters: going on would
    // append a second row from strings that have already been moved out.
    for (Row& r : table())
        if (r.name == name) {
            r = {std::move(name), std::move(arguments), std::move(summary), command};
            return;
        }
    table().push_back({std::move(name), std::move(arguments), std::move(summary), command});
}

int runLevelTool(const std::vector<std::string>& args, LevelToolContext context) {
    // A missing command is an error, with the usage on the error stream and status 2; a request
    // for help prints to standard output and returns 0. The help words are tested before the
    // table, so a command registered as "help" would not be reached.
    if (args.empty() || args[0] == "--help" || args[0] == "help") {
        printUsage(args.empty() ? *context.err : *context.out);
        return args.empty() ? 2 : 0;
    }
    for (const Row& r : table())
        if (r.name == args[0]) {
            // The context was passed by value, so the caller's copy keeps its args. For {"decode",
            // "a.vr"} the command sees {"a.vr"}.
            context.args.assign(args.begin() + 1, args.end());
            return r.command(context);
        }
    return usageError(context, "unknown command \"" + printable(args[0], 40) + "\"");
}

}  // namespace vl::game
