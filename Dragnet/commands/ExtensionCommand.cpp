#include "Dragnet/commands/ExtensionCommand.h"

#include "Dragnet/store/SearchResult.h"
#include "Platform/foundation/AsciiCase.h"

namespace trawler {

namespace {

    bool isAsciiText(const std::string& text)
    {
        for (const char c : text) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
        }
        return true;
    }

} // namespace

ExtensionCommand::ExtensionCommand(QString wanted)
    : wantedFileNameExtension(std::move(wanted))
    , suffix(QStringLiteral(".") + wantedFileNameExtension)
    , asciiSuffix(suffix.toStdString())
    , isAscii(isAsciiText(asciiSuffix))
{
}

bool ExtensionCommand::commandImpApply(const SearchResult& to) const
{
    if (wantedFileNameExtension.isEmpty())
        return true;
    const std::string& path = to.path;
    if (isAscii && path.size() >= asciiSuffix.size()) {
        // When the name's last bytes are ASCII they are its last characters, and lower-casing
        // keeps them in place, so the bytes can be compared directly. Anything else (a Kelvin
        // sign lower-cases to "k") goes the long way.
        const size_t start = path.size() - asciiSuffix.size();
        bool asciiTail = true;
        bool equal = true;
        for (size_t i = 0; i < asciiSuffix.size(); ++i) {
            const char c = path[start + i];
            if (static_cast<unsigned char>(c) >= 0x80) {
                asciiTail = false;
                break;
            }
            equal = equal && platform::asciiLower(c) == asciiSuffix[i];
        }
        if (asciiTail)
            return equal;
    }
    return QString::fromUtf8(path.data(), qsizetype(path.size()))
        .toLower()
        .endsWith(suffix, Qt::CaseSensitive);
}

std::shared_ptr<CommandImplementation> ExtensionCommandCreator::create(
    const QString& /*command*/, const std::vector<std::any>& args)
{
    if (args.empty())
        return nullptr;
    if (const QString* extension = std::any_cast<QString>(&args.front()))
        return std::make_shared<ExtensionCommand>(*extension);
    // A word after "extension" or "ext" names the extension with or without its dot.
    const SentenceComponent* word = std::any_cast<SentenceComponent>(&args.front());
    if (!word)
        return nullptr;
    const QString extension
        = word->textLowered.startsWith(u'.') ? word->textLowered.mid(1) : word->textLowered;
    if (extension.isEmpty())
        return nullptr;
    return std::make_shared<ExtensionCommand>(extension);
}

std::optional<VariableParserResult> ExtensionCommandCreator::extensionVariable(
    std::span<const SentenceComponent> words)
{
    if (words.empty() || !words.front().textLowered.startsWith(u'.'))
        return std::nullopt;
    return VariableParserResult { words.front().textLowered.mid(1), 1 };
}

} // namespace trawler
