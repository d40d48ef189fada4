#include "engine/Project.h"

#include "engine/DFinder.h"
#include "engine/DImage.h"
#include "engine/FileTimeHelper.h"
#include "engine/SettingsUnit.h"
#include "engine/SharedString.h"
#include "engine/ZYGlobals.h"
#include "engine/ZYUtils.h"
#include "platform/AtomicFile.h"
#include "platform/FileIdentity.h"
#include "platform/FileTime.h"
#include "platform/FindRecord.h"
#include "platform/ReadOnlyFile.h"
#include "platform/SysCalls.h"
#include "platform/SysError.h"
#include "platform/Utf8.h"
#include "platform/Volumes.h"

#include <QByteArray>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr std::int32_t ProgressStep = 10000;
// The folder flag bits that exist (exclude from autocheck, disable self-scan).
constexpr std::int32_t MaxFolderFlags = 3;
constexpr std::uint8_t MaxCheckState = 2;
// "U+FFFD" in UTF-8: stands for each byte or character that XML cannot carry.
constexpr std::string_view Replacement = "\xEF\xBF\xBD";

constexpr std::string_view ControlCharacters(
    "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15"
    "\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x7F\x00",
    33);

const std::string SaveErrorText = "Error while saving ";
const std::string OpenErrorText = "Error while opening ";

// ---- text helpers ---------------------------------------------------------------------------

template<class T>
std::string Decimal(T value)
{
    std::array<char, 24> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string FloatText(float value)
{
    return FloatToTextWithSeparator(double(value), '.');
}

const char* BooleanText(bool value)
{
    return value ? "True" : "False";
}

// The characters an XML 1.0 document may hold (literally or as a character reference).
bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
        (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// True when the full path has no empty, "." or ".." component (a folder's trailing "/" aside):
// each file has one spelling only.
bool IsNormalPath(std::string_view path)
{
    std::size_t at = 1;
    while (at < path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, slash - at);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        at = slash + 1;
    }
    return true;
}

// Appends the text for an attribute value or element content: " & < > as entities, TAB, LF and
// CR as character references (a parser would turn them into blanks otherwise), every other
// character as it is. A byte that is no valid UTF-8 and a character XML cannot carry become
// U+FFFD; the result is false when that happened.
bool AppendXmlEncoded(std::string& out, std::string_view text)
{
    bool exact = true;
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t c = 0;
        const std::size_t length = platform::DecodeUtf8(text, at, c);
        if (length == 0 || !IsXmlChar(c)) {
            out += Replacement;
            exact = false;
            at += length == 0 ? 1 : length;
            continue;
        }
        switch (c) {
        case U'"':
            out += "&quot;";
            break;
        case U'&':
            out += "&amp;";
            break;
        case U'<':
            out += "&lt;";
            break;
        case U'>':
            out += "&gt;";
            break;
        case U'\t':
            out += "&#9;";
            break;
        case U'\n':
            out += "&#10;";
            break;
        case U'\r':
            out += "&#13;";
            break;
        default:
            out.append(text.substr(at, length));
            break;
        }
        at += length;
    }
    return exact;
}

// The text as valid UTF-8: each byte that is not part of a valid sequence becomes U+FFFD.
std::string ValidUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t c = 0;
        const std::size_t length = platform::DecodeUtf8(text, at, c);
        if (length == 0) {
            out += Replacement;
            ++at;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

void AppendHex(std::string& out, std::string_view bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto byte = std::uint8_t(c);
        out += Digits[byte >> 4];
        out += Digits[byte & 0x0F];
    }
}

// The 16 upper-case hexadecimal digits of a file's identity digest.
void AppendIdentity(std::string& out, std::uint64_t identity)
{
    std::array<char, 8> bytes {};
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        bytes[k] = char(identity >> (8 * (bytes.size() - 1 - k)));
    }
    AppendHex(out, std::string_view(bytes.data(), bytes.size()));
}

// A CSV field: enclosed in double quotes, with quotes inside doubled, when it holds a comma, a
// double quote, CR or LF; as it is otherwise. Bytes that are no valid UTF-8 become U+FFFD; the
// result is false when that happened.
bool AppendCsvField(std::string& out, std::string_view text)
{
    const std::string valid = ValidUtf8(text);
    const bool exact = valid == text;
    if (valid.find_first_of(",\"\r\n") == std::string::npos) {
        out += valid;
        return exact;
    }
    out += '"';
    for (const char c : valid) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
    return exact;
}

// ---- writing files --------------------------------------------------------------------------

// Writes the text made by build (which may raise only std::bad_alloc) to the file; false with
// "Error while saving " + the name + CR LF + the cause on failure.
template<class Build>
bool WriteTextFile(const std::string& fileName, std::string& errorText, Build build)
{
    errorText.clear();
    std::string cause;
    try {
        std::string data;
        if (build(data, cause)) {
            const platform::TSysError error = platform::ReplaceFileAtomically(fileName, data);
            if (!error) {
                return true;
            }
            cause = error.Text();
        }
    } catch (const std::bad_alloc&) {
        cause = std::generic_category().message(ENOMEM);
    }
    errorText = SaveErrorText + fileName + "\r\n" + cause;
    return false;
}

// ---- the project text -----------------------------------------------------------------------

std::string ProjectText(
    const TDFinder& finder, const TSettings& settings, const TProject::TProgressEvent& progress)
{
    // The options of the scan that found the results: the reader decides from the method
    // whether the files of a group had equal bytes. Only without known results do the
    // settings stand in.
    const TResultsOrigin origin =
        finder.ResultsOrigin.Known ? finder.ResultsOrigin : ResultsOriginOf(settings);

    std::string text;
    text.reserve(512 + std::size_t(finder.Files.Count()) * 160);
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Project>";
    text += "<Mode>" + Decimal(std::int32_t(origin.FindMode)) + "</Mode>";
    text += "<Similarity>" + FloatText(origin.Similarity) + "</Similarity>";
    text += "<DoNotCompareExt>";
    text += BooleanText(origin.DoNotCompareExt);
    text += "</DoNotCompareExt><ScanEqualExtOnly>";
    text += BooleanText(origin.ScanEqualExtOnly);
    text += "</ScanEqualExtOnly>";

    std::int32_t fileNumber = 0;
    for (const TDGroup* group : finder.Groups) {
        text += "<G ID=\"" + Decimal(group->GroupNumber) + "\">";
        for (const TDImage* file : *group) {
            ++fileNumber;
            if (fileNumber % ProgressStep == 0 && progress) {
                progress(fileNumber);
            }
            const std::string path = file->FullPath();
            text += "<F FS=\"" + Decimal(file->Size) + "\" FN=\"";
            const bool exact = AppendXmlEncoded(text, path);
            text += "\" C=\"" + Decimal(std::int32_t(file->CheckState));
            text += "\" S=\"" + FloatText(file->Similarity);
            text += "\" CFD64=\"" + FileTimeToCommaText(file->CreationTime);
            text += "\" FD64=\"" + FileTimeToCommaText(file->LastWriteTime);
            text += "\" AFD64=\"" + FileTimeToCommaText(file->LastAccessTime) + "\"";
            if (file->Identity != 0) {
                // Which file the scan listed and its change time then, carried unchanged
                // through every save: the reader and Perform tell by it a file changed since.
                text += " FID=\"";
                AppendIdentity(text, file->Identity);
                text += "\"";
            }
            if (!exact) {
                text += " FNB=\"";
                AppendHex(text, path);
                text += "\"";
            }
            text += " />";
        }
        text += "</G>";
    }

    text += "<Folders>";
    for (const TFinderFolder& folder : finder.Folders) {
        std::string encoded;
        const bool exact = AppendXmlEncoded(encoded, folder.Folder);
        text += "<Folder V=\"" + Decimal(folder.Flags) + "\"";
        if (!exact) {
            text += " PB=\"";
            AppendHex(text, folder.Folder);
            text += "\"";
        }
        text += ">" + encoded + "</Folder>";
    }
    text += "</Folders></Project>";
    return text;
}

// The scrambler's key for the code unit at the 0-based position.
char32_t KeyAt(std::uint64_t position)
{
    return char32_t(position % 2 == 0 ? ScrambleKeyOdd : ScrambleKeyEven);
}

// XORs the code units from position `from` on with the keys, counting positions from there.
void XorWithKeys(QString& text, qsizetype from)
{
    QChar* units = text.data();
    for (qsizetype i = from; i < text.size(); ++i) {
        units[i] = QChar(char16_t(units[i].unicode() ^ KeyAt(std::uint64_t(i - from))));
    }
}

// Appends to out the UTF-8 form of the characters of text (UTF-8), each of their UTF-16 code
// units XORed with the key of its position, counted on from position (which moves on with
// them). XORing twice gives a unit back, so this both scrambles and unscrambles, straight from
// the bytes. Only the low byte of a unit changes, so a unit that is no surrogate stays one that
// is none, and a surrogate pair stays a pair. Stops at the first byte that does not begin a
// whole valid UTF-8 sequence and returns where it is (the text's size when all went).
std::size_t AppendXoredUtf8(std::string& out, std::string_view text, std::uint64_t& position)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = std::uint8_t(text[at]);
        if (byte < 0x80) {
            // Most of a project's text; the XORed unit stays below U+0100.
            platform::AppendUtf8(out, char32_t(byte) ^ KeyAt(position++));
            ++at;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = platform::DecodeUtf8(text, at, c);
        if (length == 0) {
            break;
        }
        at += length;
        if (c < 0x10000) {
            platform::AppendUtf8(out, c ^ KeyAt(position++));
            continue;
        }
        const char32_t high = (0xD800 + ((c - 0x10000) >> 10)) ^ KeyAt(position++);
        const char32_t low = (0xDC00 + ((c - 0x10000) & 0x3FF)) ^ KeyAt(position++);
        platform::AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
    }
    return at;
}

// Appends the UTF-8 form of ScrambleText's XORed code units for text (valid UTF-8), worked out
// straight from its bytes, from position 0 on. A byte that is not valid UTF-8 stands as U+FFFD
// (the writer makes none).
void AppendScrambledUtf8(std::string& out, std::string_view text)
{
    std::uint64_t position = 0;
    while (!text.empty()) {
        const std::size_t done = AppendXoredUtf8(out, text, position);
        if (done == text.size()) {
            break;
        }
        platform::AppendUtf8(out, char32_t(0xFFFD) ^ KeyAt(position++));
        text.remove_prefix(done + 1);
    }
}

// The whole project file for the project text: the byte count and the UTF-8 of the scrambled
// text (ScrambleText), made in one pass without UTF-16 copies of a text of many megabytes.
bool ProjectFileData(const std::string& text, std::string& data, std::string& cause)
{
    data.clear();
    // Most characters are ASCII: those at odd positions take two bytes once scrambled.
    data.reserve(4 + ScramblePrefix.size() + text.size() + text.size() / 2 + 16);
    data.append(4, '\0');
    data += ScramblePrefix;
    AppendScrambledUtf8(data, text);
    const std::size_t count = data.size() - 4;
    if (count > std::size_t(std::numeric_limits<std::int32_t>::max())) {
        cause = "The project is too large for a project file.";
        return false;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        data[k] = char((count >> (8 * k)) & 0xFFu);
    }
    return true;
}

// ---- the reader -----------------------------------------------------------------------------

// The modification time of the open file, the moment its content was last written; zero when
// the system cannot tell it. Asked of the descriptor, so it is the time of the very file that
// was read, even when another file has taken its name since.
platform::TFileTime ModificationTime(const platform::TReadOnlyFile& file)
{
    struct statx info { };
    if (platform::Sys().Statx(file.Fd(), "", AT_EMPTY_PATH, STATX_MTIME, &info) != 0 ||
        (info.stx_mask & STATX_MTIME) == 0) {
        return {};
    }
    return platform::FileTimeFromStatx(info.stx_mtime);
}

// Reads bytes of a project file's text: appends up to count of them to out, or answers false
// with the cause when they cannot be read. Fewer bytes than asked for mean that they have ended.
using TReadBytes = std::function<bool(std::string& out, std::size_t count, std::string& cause)>;

const std::string NotUtf8Text = "The project file is damaged: its text is not valid UTF-8.";
const std::string CutShortText =
    "The project file is damaged: it is shorter than its byte count says.";

// Where a run of whole UTF-8 sequences ends in bytes that may end within one: before the lead
// byte of a sequence that is cut short. Bytes that are no valid UTF-8 count as whole, so that
// the decoder finds them.
std::size_t WholeCharactersEnd(std::string_view bytes)
{
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = std::uint8_t(bytes[size - back]);
        if ((byte & 0xC0u) == 0x80u) {
            continue;
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

// A closing ">" of markup, or a blank that may follow it.
bool EndsMarkup(char c)
{
    return c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text of a project file, unscrambled and in UTF-8, a piece at a time, read from the bytes
// that follow the scrambler's prefix (byteCount of them): opening reads a project without a
// copy of its whole text, and reads no further into a file than its parse gets.
//
// A piece holds whole characters, and a piece other than the last never ends with ">" or with
// ">" and blanks: the XML reader, given text a piece at a time, takes text that ends just after
// the root element (and blanks) for the end of the document, and would not see what follows.
class TProjectText {
public:
    TProjectText(TReadBytes read, std::uint64_t byteCount)
        : FRead(std::move(read))
        , FLeft(byteCount)
    { }

    // The next piece; false when the text has ended, or when its bytes cannot be read, are
    // fewer than the byte count says or are not valid UTF-8 (Failure() says so then).
    bool Next(QByteArray& piece);
    // Every byte of the text has been read and handed out.
    bool AtEnd() const { return FLeft == 0 && FRaw.empty() && FText.empty(); }
    // Why the text could not be read whole: the cause for the user; empty while it can.
    const std::string& Failure() const { return FFailure; }

private:
    TReadBytes FRead;
    // The bytes still to read.
    std::uint64_t FLeft;
    // Read, not yet unscrambled: a character cut short by the end of a read.
    std::string FRaw;
    // Unscrambled, not yet handed out: the ">" and blanks held back.
    std::string FText;
    // The UTF-16 position in the text of the next unit, whose key it gives.
    std::uint64_t FPosition = 0;
    std::string FFailure;
};

bool TProjectText::Next(QByteArray& piece)
{
    piece.clear();
    while (FFailure.empty()) {
        if (FLeft == 0) {
            if (!FRaw.empty()) {
                FFailure = NotUtf8Text;
                return false;
            }
            if (FText.empty()) {
                return false;
            }
            piece = QByteArray(FText.data(), qsizetype(FText.size()));
            FText.clear();
            return true;
        }
        const auto want = std::size_t(std::min<std::uint64_t>(FLeft, ProjectReadPieceBytes));
        const std::size_t before = FRaw.size();
        std::string cause;
        if (!FRead(FRaw, want, cause)) {
            FFailure = cause.empty() ? std::generic_category().message(EIO) : cause;
            return false;
        }
        const std::size_t got = FRaw.size() - before;
        if (got < want) {
            // The file was cut short after its size was looked at.
            FFailure = CutShortText;
            return false;
        }
        FLeft -= got;
        const std::size_t whole = FLeft == 0 ? FRaw.size() : WholeCharactersEnd(FRaw);
        if (AppendXoredUtf8(FText, std::string_view(FRaw).substr(0, whole), FPosition) < whole) {
            FFailure = NotUtf8Text;
            return false;
        }
        FRaw.erase(0, whole);
        if (FLeft == 0) {
            continue;
        }
        std::size_t end = FText.size();
        while (end > 0 && EndsMarkup(FText[end - 1])) {
            --end;
        }
        if (end > 0) {
            piece = QByteArray(FText.data(), qsizetype(end));
            FText.erase(0, end);
            return true;
        }
    }
    return false;
}

struct TReadFile {
    std::string Path;
    std::int64_t Size = 0;
    std::uint8_t CheckState = 0;
    float Similarity = 0.0f;
    platform::TFileTime CreationTime;
    platform::TFileTime LastWriteTime;
    platform::TFileTime LastAccessTime;
    // What the scan listed (TDImage::Identity); 0 when the project does not say.
    std::uint64_t Identity = 0;
};

struct TReadGroup {
    std::int32_t Number = 0;
    std::vector<TReadFile> Files;
};

struct TReadProject {
    std::uint8_t FindMode = 0;
    float Similarity = 0.0f;
    bool DoNotCompareExt = false;
    bool ScanEqualExtOnly = false;
    std::vector<TReadGroup> Groups;
    std::vector<TFinderFolder> Folders;
};

// A value as an error text may show it: at most 40 bytes, valid UTF-8, control characters
// replaced by U+FFFD.
std::string Shown(std::string_view value)
{
    constexpr std::size_t Limit = 40;
    std::string shown = ValidUtf8(value.substr(0, Limit));
    for (std::size_t at = shown.find_first_of(ControlCharacters); at != std::string::npos;
         at = shown.find_first_of(ControlCharacters, at)) {
        shown.replace(at, 1, Replacement);
    }
    return value.size() > Limit ? shown + "..." : shown;
}

std::string Shown(QStringView value)
{
    return Shown(value.toUtf8().toStdString());
}

template<class T>
bool ParseInteger(QStringView text, T minimum, T maximum, T& value)
{
    const QByteArray bytes = text.toUtf8();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    T parsed {};
    const auto result = std::from_chars(begin, end, parsed);
    if (bytes.isEmpty() || result.ec != std::errc() || result.ptr != end || parsed < minimum ||
        parsed > maximum) {
        return false;
    }
    value = parsed;
    return true;
}

bool ParseDouble(QStringView text, double minimum, double maximum, double& value)
{
    const QByteArray bytes = text.toUtf8();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    double parsed = 0.0;
    const auto result = std::from_chars(begin, end, parsed);
    if (bytes.isEmpty() || result.ec != std::errc() || result.ptr != end ||
        !std::isfinite(parsed) || parsed < minimum || parsed > maximum) {
        return false;
    }
    value = parsed;
    return true;
}

// The low half, a comma and the high half, each a signed 32-bit decimal.
bool ParseFileTime(QStringView text, platform::TFileTime& value)
{
    const qsizetype comma = text.indexOf(u',');
    constexpr auto Min = std::numeric_limits<std::int32_t>::min();
    constexpr auto Max = std::numeric_limits<std::int32_t>::max();
    std::int32_t low = 0;
    std::int32_t high = 0;
    if (comma < 0 || !ParseInteger(text.left(comma), Min, Max, low) ||
        !ParseInteger(text.mid(comma + 1), Min, Max, high)) {
        return false;
    }
    value = platform::TFileTime {std::uint32_t(low), std::uint32_t(high)};
    return true;
}

bool ParseHexBytes(QStringView text, std::string& bytes)
{
    if (text.isEmpty() || text.size() % 2 != 0) {
        return false;
    }
    const auto digit = [](char16_t c) {
        if (c >= u'0' && c <= u'9') {
            return int(c - u'0');
        }
        if (c >= u'A' && c <= u'F') {
            return int(c - u'A' + 10);
        }
        if (c >= u'a' && c <= u'f') {
            return int(c - u'a' + 10);
        }
        return -1;
    };
    std::string out;
    out.reserve(std::size_t(text.size() / 2));
    for (qsizetype k = 0; k < text.size(); k += 2) {
        const int high = digit(text[k].unicode());
        const int low = digit(text[k + 1].unicode());
        if (high < 0 || low < 0) {
            return false;
        }
        out += char((high << 4) | low);
    }
    bytes = std::move(out);
    return true;
}

// A file's identity digest: exactly 16 hexadecimal digits, not all zero.
bool ParseIdentity(QStringView text, std::uint64_t& identity)
{
    std::string bytes;
    if (text.size() != 16 || !ParseHexBytes(text, bytes)) {
        return false;
    }
    std::uint64_t value = 0;
    for (const char c : bytes) {
        value = (value << 8) | std::uint8_t(c);
    }
    if (value == 0) {
        return false;
    }
    identity = value;
    return true;
}

// Parses the project text into plain values, reading it a piece at a time as the XML reader
// needs it; checks every value on the way.
class TProjectParser {
public:
    explicit TProjectParser(TProjectText& text)
        : FText(text)
    {
        // The text is read as UTF-8, whatever encoding its XML declaration names: it is the
        // project's text itself, not bytes to decode again. Text given to the reader first
        // keeps it to UTF-8 for the bytes that follow.
        FReader.addData(QString());
    }

    bool Parse(TReadProject& project, std::string& errorText);

private:
    bool Fail(const std::string& cause);
    bool FailFromReader();
    // The reader's next token; where the reader has come to the end of the text it was given,
    // the next piece is given to it first.
    QXmlStreamReader::TokenType ReadNext();
    // The reader's readNextStartElement and readElementText (ErrorOnUnexpectedElement) on
    // ReadNext.
    bool ReadNextStartElement();
    QString ReadElementText();
    // The element's text; false (reader error) when it holds elements.
    bool ElementText(QString& text);
    bool ParseGroup(TReadProject& project);
    bool ParseFile(TReadGroup& group);
    bool ParseFolders(TReadProject& project);
    // A required attribute of the current element (element named for the error text).
    bool Attribute(const QXmlStreamAttributes& attributes, const char* element, const char* name,
        QStringView& value);
    // The path of a file or folder: the exact bytes (hex) when given, else the text.
    bool PathValue(QStringView text, const QXmlStreamAttributes& attributes, const char* bytesName,
        std::string& path);
    // The current element must have no child elements.
    bool EndOfEmptyElement(const char* element);

    TProjectText& FText;
    QXmlStreamReader FReader;
    std::string FError;
    std::unordered_set<std::string> FFilePaths;
};

QXmlStreamReader::TokenType TProjectParser::ReadNext()
{
    while (true) {
        const QXmlStreamReader::TokenType token = FReader.readNext();
        QByteArray piece;
        if (token != QXmlStreamReader::Invalid ||
            FReader.error() != QXmlStreamReader::PrematureEndOfDocumentError ||
            !FText.Next(piece)) {
            return token;
        }
        FReader.addData(piece);
    }
}

bool TProjectParser::ReadNextStartElement()
{
    while (ReadNext() != QXmlStreamReader::Invalid) {
        if (FReader.isEndElement() || FReader.isEndDocument()) {
            return false;
        }
        if (FReader.isStartElement()) {
            return true;
        }
    }
    return false;
}

QString TProjectParser::ReadElementText()
{
    QString text;
    while (true) {
        switch (ReadNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            text += FReader.text();
            break;
        case QXmlStreamReader::EndElement:
            return text;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        default:
            if (!FReader.hasError()) {
                FReader.raiseError(QStringLiteral("Expected character data."));
            }
            return text;
        }
    }
}

bool TProjectParser::Fail(const std::string& cause)
{
    if (FError.empty()) {
        FError = cause;
    }
    return false;
}

bool TProjectParser::FailFromReader()
{
    std::string text = FReader.errorString().toStdString();
    while (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return Fail(text + " (at character " + Decimal(std::int64_t(FReader.characterOffset())) + ")");
}

bool TProjectParser::ElementText(QString& text)
{
    text = ReadElementText();
    return !FReader.hasError() || FailFromReader();
}

bool TProjectParser::Attribute(const QXmlStreamAttributes& attributes, const char* element,
    const char* name, QStringView& value)
{
    const QLatin1StringView key(name);
    if (!attributes.hasAttribute(key)) {
        return Fail(std::string("the attribute ") + name + " of <" + element + "> is missing");
    }
    value = attributes.value(key);
    return true;
}

bool TProjectParser::PathValue(QStringView text, const QXmlStreamAttributes& attributes,
    const char* bytesName, std::string& path)
{
    const QLatin1StringView key(bytesName);
    if (attributes.hasAttribute(key)) {
        if (!ParseHexBytes(attributes.value(key), path)) {
            return Fail(std::string("the attribute ") + bytesName + " has the invalid value \"" +
                Shown(attributes.value(key)) + "\"");
        }
    } else {
        path = text.toUtf8().toStdString();
    }
    if (path.find('\0') != std::string::npos) {
        return Fail("the path \"" + Shown(path) + "\" holds a zero byte");
    }
    if (path.empty() || path.front() != '/') {
        return Fail("the path \"" + Shown(path) + "\" is not a full path");
    }
    if (!IsNormalPath(path)) {
        return Fail("the path \"" + Shown(path) + "\" is not in normal form");
    }
    return true;
}

bool TProjectParser::EndOfEmptyElement(const char* element)
{
    if (ReadNextStartElement()) {
        return Fail(std::string("<") + element + "> holds an unexpected element <" +
            FReader.name().toString().toStdString() + ">");
    }
    return !FReader.hasError() || FailFromReader();
}

bool TProjectParser::ParseFile(TReadGroup& group)
{
    const QXmlStreamAttributes attributes = FReader.attributes();
    QStringView size;
    QStringView name;
    QStringView check;
    QStringView similarity;
    QStringView created;
    QStringView written;
    QStringView accessed;
    if (!Attribute(attributes, "F", "FS", size) || !Attribute(attributes, "F", "FN", name) ||
        !Attribute(attributes, "F", "C", check) || !Attribute(attributes, "F", "S", similarity) ||
        !Attribute(attributes, "F", "CFD64", created) ||
        !Attribute(attributes, "F", "FD64", written) ||
        !Attribute(attributes, "F", "AFD64", accessed)) {
        return false;
    }
    TReadFile file;
    double similarityValue = 0.0;
    const auto invalid = [this](const char* attribute, QStringView value) {
        return Fail(std::string("the attribute ") + attribute + " of <F> has the invalid value \"" +
            Shown(value) + "\"");
    };
    if (!ParseInteger(size, std::int64_t(0), std::numeric_limits<std::int64_t>::max(), file.Size)) {
        return invalid("FS", size);
    }
    if (!ParseInteger(check, std::uint8_t(0), MaxCheckState, file.CheckState)) {
        return invalid("C", check);
    }
    if (!ParseDouble(similarity, 0.0, 1.0, similarityValue)) {
        return invalid("S", similarity);
    }
    file.Similarity = float(similarityValue);
    if (!ParseFileTime(created, file.CreationTime)) {
        return invalid("CFD64", created);
    }
    if (!ParseFileTime(written, file.LastWriteTime)) {
        return invalid("FD64", written);
    }
    if (!ParseFileTime(accessed, file.LastAccessTime)) {
        return invalid("AFD64", accessed);
    }
    const QLatin1StringView identityKey("FID");
    if (attributes.hasAttribute(identityKey) &&
        !ParseIdentity(attributes.value(identityKey), file.Identity)) {
        return invalid("FID", attributes.value(identityKey));
    }
    if (!PathValue(name, attributes, "FNB", file.Path)) {
        return false;
    }
    if (file.Path.back() == '/') {
        return Fail("the file path \"" + Shown(file.Path) + "\" names a folder");
    }
    if (!FFilePaths.insert(file.Path).second) {
        return Fail("the file \"" + Shown(file.Path) + "\" is listed more than once");
    }
    group.Files.push_back(std::move(file));
    return EndOfEmptyElement("F");
}

bool TProjectParser::ParseGroup(TReadProject& project)
{
    QStringView id;
    const QXmlStreamAttributes attributes = FReader.attributes();
    if (!Attribute(attributes, "G", "ID", id)) {
        return false;
    }
    TReadGroup group;
    if (!ParseInteger(
            id, std::int32_t(1), std::numeric_limits<std::int32_t>::max(), group.Number)) {
        return Fail("the attribute ID of <G> has the invalid value \"" + Shown(id) + "\"");
    }
    while (ReadNextStartElement()) {
        if (FReader.name() != QStringView(u"F")) {
            return Fail("<G> holds an unexpected element <" +
                FReader.name().toString().toStdString() + ">");
        }
        if (!ParseFile(group)) {
            return false;
        }
    }
    if (FReader.hasError()) {
        return FailFromReader();
    }
    project.Groups.push_back(std::move(group));
    return true;
}

bool TProjectParser::ParseFolders(TReadProject& project)
{
    while (ReadNextStartElement()) {
        if (FReader.name() != QStringView(u"Folder")) {
            return Fail("<Folders> holds an unexpected element <" +
                FReader.name().toString().toStdString() + ">");
        }
        const QXmlStreamAttributes attributes = FReader.attributes();
        QStringView flags;
        if (!Attribute(attributes, "Folder", "V", flags)) {
            return false;
        }
        TFinderFolder folder;
        if (!ParseInteger(flags, std::int32_t(0), MaxFolderFlags, folder.Flags)) {
            return Fail(
                "the attribute V of <Folder> has the invalid value \"" + Shown(flags) + "\"");
        }
        QString text;
        if (!ElementText(text) || !PathValue(text, attributes, "PB", folder.Folder)) {
            return false;
        }
        project.Folders.push_back(std::move(folder));
    }
    return !FReader.hasError() || FailFromReader();
}

bool TProjectParser::Parse(TReadProject& project, std::string& errorText)
{
    // Up to the root element. A document type declaration could define entities that expand
    // without bound; our files never have one.
    while (!FReader.atEnd()) {
        const QXmlStreamReader::TokenType token = ReadNext();
        if (token == QXmlStreamReader::DTD) {
            Fail("it holds a document type declaration");
            break;
        }
        if (token == QXmlStreamReader::StartElement) {
            break;
        }
    }
    if (FError.empty() && FReader.hasError()) {
        FailFromReader();
    }
    if (FError.empty() &&
        (!FReader.isStartElement() || FReader.name() != QStringView(u"Project"))) {
        Fail("its root element is not <Project>");
    }

    bool haveMode = false;
    bool haveSimilarity = false;
    bool haveDoNotCompareExt = false;
    bool haveScanEqualExtOnly = false;
    bool haveFolders = false;
    const auto parseBoolean = [this](const char* element, bool& value, bool& seen) {
        QString text;
        if (!ElementText(text)) {
            return false;
        }
        if (text == QStringView(u"True")) {
            value = true;
        } else if (text == QStringView(u"False")) {
            value = false;
        } else {
            return Fail(
                std::string("<") + element + "> has the invalid value \"" + Shown(text) + "\"");
        }
        seen = true;
        return true;
    };
    while (FError.empty() && ReadNextStartElement()) {
        const QStringView name = FReader.name();
        QString text;
        if (name == QStringView(u"G")) {
            ParseGroup(project);
        } else if (name == QStringView(u"Mode")) {
            std::int32_t mode = 0;
            if (ElementText(text)) {
                if (ParseInteger(
                        QStringView(text), std::int32_t(0), std::int32_t(MaxFindMode), mode)) {
                    project.FindMode = std::uint8_t(mode);
                    haveMode = true;
                } else {
                    Fail("<Mode> has the invalid value \"" + Shown(text) + "\"");
                }
            }
        } else if (name == QStringView(u"Similarity")) {
            double similarity = 0.0;
            if (ElementText(text)) {
                if (ParseDouble(text, 0.0, 100.0, similarity)) {
                    project.Similarity = float(similarity);
                    haveSimilarity = true;
                } else {
                    Fail("<Similarity> has the invalid value \"" + Shown(text) + "\"");
                }
            }
        } else if (name == QStringView(u"DoNotCompareExt")) {
            parseBoolean("DoNotCompareExt", project.DoNotCompareExt, haveDoNotCompareExt);
        } else if (name == QStringView(u"ScanEqualExtOnly")) {
            parseBoolean("ScanEqualExtOnly", project.ScanEqualExtOnly, haveScanEqualExtOnly);
        } else if (name == QStringView(u"Folders")) {
            if (haveFolders) {
                Fail("<Folders> occurs more than once");
            } else if (ParseFolders(project)) {
                haveFolders = true;
            }
        } else {
            Fail("<Project> holds an unexpected element <" + name.toString().toStdString() + ">");
        }
    }
    // The rest of the document may hold comments and blanks only; the reader reports anything
    // else.
    while (FError.empty() && !FReader.atEnd()) {
        ReadNext();
    }
    if (FError.empty() && FReader.hasError()) {
        FailFromReader();
    }
    if (FError.empty()) {
        const std::pair<bool, const char*> required[] = {
            {haveMode, "Mode"},
            {haveSimilarity, "Similarity"},
            {haveDoNotCompareExt, "DoNotCompareExt"},
            {haveScanEqualExtOnly, "ScanEqualExtOnly"},
            {haveFolders, "Folders"},
        };
        for (const auto& [present, element] : required) {
            if (!present) {
                Fail(std::string("the element <") + element + "> is missing");
                break;
            }
        }
    }
    if (!FError.empty()) {
        errorText = "The project file is damaged: " + FError + ".";
        return false;
    }
    return true;
}

// The identity of a file's directory entry: the (device, inode) of its folder, links
// followed, and its name. Two paths that reach one entry through a symbolic link or a bind
// mount have the same; two hard links of one file do not (removing one name of a content that
// has another is safe).
struct TEntryIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::string Name;
    friend bool operator<(const TEntryIdentity& a, const TEntryIdentity& b)
    {
        return std::tie(a.Device, a.Inode, a.Name) < std::tie(b.Device, b.Inode, b.Name);
    }
};

bool EntryIdentityOf(const std::string& path, TEntryIdentity& identity)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct statx info { };
    if (platform::Sys().Statx(AT_FDCWD, folder.c_str(), 0, STATX_INO, &info) != 0) {
        return false;
    }
    identity.Device = (std::uint64_t(info.stx_dev_major) << 32) | info.stx_dev_minor;
    identity.Inode = info.stx_ino;
    identity.Name = path.substr(slash + 1);
    return true;
}

// True when the file found (a regular file) is not the one the project lists as it was listed:
// by the identity the scan took where the project carries it (as far as a file system that
// keeps no inode numbers, inodeKept false, keeps it), else by the project's save time.
bool ChangedSinceListed(const platform::TFileIdentity& now, const TReadFile& file,
    platform::TFileTime savedAt, bool inodeKept)
{
    if (file.Identity == 0) {
        return ChangedSinceProjectSaved(
            now, file.Size, file.LastWriteTime, file.CreationTime, savedAt);
    }
    return now.Size != file.Size || now.LastWriteTime != file.LastWriteTime ||
        !platform::SameListedFile(now, file.Identity, file.LastWriteTime, inodeKept);
}

// A file of the project found as a regular file, and whether its file system keeps inode
// numbers.
struct TPresentFile {
    const TReadFile* File = nullptr;
    bool InodeKept = true;
};

// lastFolder: the folder text of the record made before; files of the same folder share it.
std::unique_ptr<TDImage> MakeRecord(const TPresentFile& present, TSharedString& lastFolder)
{
    const TReadFile& file = *present.File;
    const std::size_t slash = file.Path.rfind('/');
    platform::TFindRecord record;
    record.Name = file.Path.substr(slash + 1);
    record.Size = file.Size;
    record.Kind = platform::TEntryKind::ekRegular;
    record.Attributes = platform::faArchive;
    record.CreationTime = file.CreationTime;
    record.LastWriteTime = file.LastWriteTime;
    record.LastAccessTime = file.LastAccessTime;
    const std::string_view folder = std::string_view(file.Path).substr(0, slash + 1);
    if (lastFolder != folder) {
        lastFolder = TSharedString(std::string(folder));
    }
    auto image = std::make_unique<TDImage>(lastFolder, record);
    image->CheckState = file.CheckState;
    image->Similarity = file.Similarity;
    image->Identity = file.Identity;
    image->InodeKept = present.InodeKept;
    return image;
}

// The first bytes of every project file: its byte count, then the scrambler's prefix (letters,
// so their UTF-8 is their own bytes).
std::size_t HeaderSize()
{
    return 4 + ScramblePrefix.size();
}

// Judges a file by its first bytes (head: up to HeaderSize() of them) and its whole size, before
// the rest is read: a file that does not begin as a project file does is none; one whose size
// is not the one its byte count gives is damaged.
bool CheckHeader(std::string_view head, std::uint64_t fileSize, std::string& errorText)
{
    if (head.size() < HeaderSize() || head.substr(4, ScramblePrefix.size()) != ScramblePrefix) {
        errorText = "This is not a project file.";
        return false;
    }
    std::uint32_t rawCount = 0;
    for (int k = 3; k >= 0; --k) {
        rawCount = (rawCount << 8) | std::uint8_t(head[std::size_t(k)]);
    }
    const auto count = std::int32_t(rawCount);
    if (count < 0) {
        errorText = "The project file is damaged: its byte count is negative.";
        return false;
    }
    if (std::uint64_t(count) > fileSize - 4) {
        errorText = "The project file is damaged: it is shorter than its byte count says.";
        return false;
    }
    if (std::uint64_t(count) < fileSize - 4) {
        errorText = "The project file is damaged: it is longer than its byte count says.";
        return false;
    }
    return true;
}

// Parses the project text, read a piece at a time from its bytes (those after the byte count
// and the prefix, byteCount of them). A text that cannot be read whole says why, rather than
// where the parse found it cut short.
bool ParseProjectText(
    TReadBytes read, std::uint64_t byteCount, TReadProject& project, std::string& errorText)
{
    TProjectText text(std::move(read), byteCount);
    TProjectParser parser(text);
    const bool parsed = parser.Parse(project, errorText);
    if (!text.Failure().empty()) {
        errorText = text.Failure();
        return false;
    }
    if (parsed && !text.AtEnd()) {
        // The reader takes the end of what it was given for the end of the document only at
        // the end of the text (TProjectText holds back what would mislead it); should it stop
        // before, the rest would go unread: refused rather than taken for the whole.
        errorText = "The project file is damaged: its text goes on after the project's end.";
        return false;
    }
    return parsed;
}

// Makes the finder's results and the settings' scan options from the parsed project. savedAt:
// the project file's modification time, zero when not known.
bool TakeReadProject(TReadProject& project, platform::TFileTime savedAt, TDFinder& finder,
    TSettings& settings, std::string& errorText, TProjectFileReport* report)
{
    // Build the new records, leaving out files that are gone and groups left with fewer than
    // two files; nothing in the finder changes until all of it is ready.
    // A file listed again under another path (through a link or a bind mount) is one file:
    // the first entry stays, later ones go, so no group offers the only copy as a duplicate.
    // A group that loses an unchecked file this way has lost the copy the user kept, and says
    // so, so that its checked files are not taken for the whole group checked by the user.
    // A file that is there but not as the scan listed it stays: Perform refuses it by the
    // identity it keeps, and the user is told at once.
    std::vector<std::unique_ptr<TDGroup>> groups;
    std::vector<std::unique_ptr<TDImage>> files;
    TProjectFileReport found;
    std::set<TEntryIdentity> seen;
    TSharedString lastFolder;
    platform::TInodeNumbering inodeNumbering;
    for (TReadGroup& readGroup : project.Groups) {
        std::vector<TPresentFile> present;
        bool lostUnchecked = false;
        for (const TReadFile& file : readGroup.Files) {
            TEntryIdentity identity;
            platform::TFileIdentity now;
            const bool exists =
                platform::GetFileIdentity(file.Path, false, now) == 0 && now.IsRegularFile();
            if (exists && (!EntryIdentityOf(file.Path, identity) || seen.insert(identity).second)) {
                const bool inodeKept = inodeNumbering.Kept(now.Device, file.Path);
                present.push_back({&file, inodeKept});
                if (ChangedSinceListed(now, file, savedAt, inodeKept)) {
                    found.Changed.push_back(file.Path);
                }
                continue;
            }
            if (!exists) {
                found.Missing.push_back(file.Path);
            }
            if (file.CheckState == 0) {
                lostUnchecked = true;
            }
        }
        if (present.size() >= 2) {
            auto group = std::make_unique<TDGroup>();
            group->GroupNumber = readGroup.Number;
            group->EqualBytes = project.FindMode == 0;
            group->LostUncheckedFile = lostUnchecked;
            group->Items.reserve(present.size());
            for (const TPresentFile& file : present) {
                std::unique_ptr<TDImage> image = MakeRecord(file, lastFolder);
                image->Group.store(group.get());
                group->Add(image.get());
                files.push_back(std::move(image));
            }
            groups.push_back(std::move(group));
        }
        // The group as read is done with: its memory goes now, as the records grow.
        std::vector<TReadFile>().swap(readGroup.Files);
    }
    if (files.size() > std::size_t(std::numeric_limits<std::int32_t>::max())) {
        errorText = "The project holds too many files.";
        return false;
    }

    finder.ClearResults(false);
    for (std::unique_ptr<TDGroup>& group : groups) {
        finder.Groups.Add(std::move(group));
    }
    for (std::unique_ptr<TDImage>& file : files) {
        finder.Files.Add(std::move(file));
    }
    finder.Folders = std::move(project.Folders);
    finder.FileCount = std::int32_t(files.size());
    finder.ResultsOrigin = ResultsOriginOf(project);
    settings.FindMode = project.FindMode;
    settings.Similarity = project.Similarity;
    settings.DoNotCompareExt = project.DoNotCompareExt;
    settings.ScanEqualExtOnly = project.ScanEqualExtOnly;
    if (report != nullptr) {
        *report = std::move(found);
    }
    return true;
}

// Reads the project file: a look at its first bytes and its size, then its text, parsed a piece
// at a time. savedAt gets the modification time of the very file read.
bool ReadProjectFile(const std::string& fileName, TReadProject& project,
    platform::TFileTime& savedAt, std::string& cause)
{
    platform::TReadOnlyFile file;
    platform::TSysError error = file.Open(fileName);
    if (error) {
        cause = error.Text();
        return false;
    }
    std::string head(HeaderSize(), '\0');
    const std::int64_t got = file.ReadAt(head.data(), head.size(), 0);
    if (got < 0) {
        cause = file.LastError().Text();
        return false;
    }
    head.resize(std::size_t(got));
    const auto size = std::uint64_t(file.Size());
    if (!CheckHeader(head, size, cause)) {
        return false;
    }
    // The size is the one the byte count gives: at most that is read.
    auto offset = std::int64_t(HeaderSize());
    const TReadBytes read = [&file, &offset](
                                std::string& out, std::size_t count, std::string& readCause) {
        const std::size_t before = out.size();
        out.resize(before + count);
        const std::int64_t done = file.ReadAt(out.data() + before, count, offset);
        if (done < 0) {
            out.resize(before);
            readCause = file.LastError().Text();
            return false;
        }
        out.resize(before + std::size_t(done));
        offset += done;
        return true;
    };
    if (!ParseProjectText(read, size - HeaderSize(), project, cause)) {
        return false;
    }
    // A file that grew since its size was looked at is being written: found too long.
    char beyond = 0;
    const std::int64_t more = file.ReadAt(&beyond, 1, std::int64_t(size));
    if (more != 0) {
        cause = more < 0 ? file.LastError().Text() : platform::TSysError {EFBIG}.Text();
        return false;
    }
    savedAt = ModificationTime(file);
    return true;
}

} // namespace

// ---- TProject ---------------------------------------------------------------------------------

bool TProject::Save(std::string& errorText) const
{
    if (Finder == nullptr) {
        const TDFinder noResults;
        return Save(noResults, AppSettings, errorText);
    }
    return Save(*Finder, AppSettings, errorText);
}

bool TProject::Save(const TDFinder& finder, const TSettings& settings, std::string& errorText) const
{
    return WriteTextFile(FileName, errorText, [&](std::string& data, std::string& cause) {
        return ProjectFileData(ProjectText(finder, settings, OnProgress), data, cause);
    });
}

bool TProject::SaveAs(const std::string& fileName, std::string& errorText)
{
    FileName = fileName;
    return Save(errorText);
}

bool TProject::SaveAs(const std::string& fileName, const TDFinder& finder,
    const TSettings& settings, std::string& errorText)
{
    FileName = fileName;
    return Save(finder, settings, errorText);
}

bool TProject::ExportCsv(
    const std::string& fileName, std::string& errorText, std::int64_t* inexactNames) const
{
    if (Finder == nullptr) {
        const TDFinder noResults;
        return ExportCsv(fileName, noResults, AppSettings, errorText, inexactNames);
    }
    return ExportCsv(fileName, *Finder, AppSettings, errorText, inexactNames);
}

bool TProject::ExportCsv(const std::string& fileName, const TDFinder& finder,
    const TSettings& settings, std::string& errorText, std::int64_t* inexactNames) const
{
    std::int64_t inexact = 0;
    const bool written = WriteTextFile(fileName, errorText, [&](std::string& data, std::string&) {
        data = "Checked, Line, FileName, Folder, FileSize, DateTime, Similarity, Group\r\n";
        std::int64_t line = 0;
        for (const TDGroup* group : finder.Groups) {
            const std::string groupNumber = Decimal(group->GroupNumber);
            for (const TDImage* file : *group) {
                ++line;
                data += Decimal(std::int32_t(file->CheckState)) + "," + Decimal(line) + ",";
                bool exact = AppendCsvField(data, file->FileName);
                data += ',';
                exact = AppendCsvField(data, file->Folder.Str()) && exact;
                if (!exact) {
                    ++inexact;
                }
                data += "," + Decimal(file->Size) + ",";
                AppendCsvField(
                    data, FileTimeToDisplayText(file->FileTimeByKind(settings.CompareDateType)));
                data += "," + FloatText(file->Similarity) + "," + groupNumber + "\r\n";
            }
        }
        return true;
    });
    if (inexactNames != nullptr) {
        *inexactNames = written ? inexact : 0;
    }
    return written;
}

bool TProject::ExportXml(
    const std::string& fileName, std::string& errorText, std::int64_t* inexactNames) const
{
    if (Finder == nullptr) {
        const TDFinder noResults;
        return ExportXml(fileName, noResults, AppSettings, errorText, inexactNames);
    }
    return ExportXml(fileName, *Finder, AppSettings, errorText, inexactNames);
}

bool TProject::ExportXml(const std::string& fileName, const TDFinder& finder,
    const TSettings& settings, std::string& errorText, std::int64_t* inexactNames) const
{
    std::int64_t inexact = 0;
    const bool written = WriteTextFile(fileName, errorText, [&](std::string& data, std::string&) {
        data = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Project>\r\n";
        std::int32_t fileNumber = 0;
        for (const TDGroup* group : finder.Groups) {
            data += "\t<G Number=\"" + Decimal(group->GroupNumber) + "\">\r\n";
            for (const TDImage* file : *group) {
                ++fileNumber;
                if (fileNumber % ProgressStep == 0 && OnProgress) {
                    OnProgress(fileNumber);
                }
                data += "\t\t<File FileName=\"";
                if (!AppendXmlEncoded(data, file->FullPath())) {
                    ++inexact;
                }
                data += "\" FileSize=\"" + Decimal(file->Size) + "\" FileDate=\"";
                AppendXmlEncoded(
                    data, FileTimeToDisplayText(file->FileTimeByKind(settings.CompareDateType)));
                data += "\" Similarity=\"" + FloatText(file->Similarity) + "\" Checked=\"" +
                    Decimal(std::int32_t(file->CheckState)) + "\" />\r\n";
            }
            data += "\t</G>\r\n";
        }
        data += "</Project>";
        return true;
    });
    if (inexactNames != nullptr) {
        *inexactNames = written ? inexact : 0;
    }
    return written;
}

std::string InexactNamesText(std::int64_t count, const std::string& fileName)
{
    std::string text = count == 1
        ? std::string("1 file name could not be written exactly to ")
        : std::to_string(count) + " file names could not be written exactly to ";
    text += fileName + ": " + (count == 1 ? "its" : "their") +
        " bytes that are not UTF-8, and characters the file cannot hold, stand as U+FFFD "
        "(\xEF\xBF\xBD) there, so names may look alike in it.\r\nA project file keeps every "
        "name exactly.";
    return text;
}

bool TProject::Open(const std::string& fileName, std::string& errorText, TProjectFileReport* report)
{
    if (Finder == nullptr) {
        errorText = OpenErrorText + fileName + "\r\nThere is no place for the results yet.";
        return false;
    }
    return Open(fileName, *Finder, AppSettings, errorText, report);
}

bool TProject::Open(const std::string& fileName, TDFinder& finder, TSettings& settings,
    std::string& errorText, TProjectFileReport* report)
{
    errorText.clear();
    std::string cause;
    bool read = false;
    platform::TFileTime savedAt;
    try {
        TReadProject project;
        read = ReadProjectFile(fileName, project, savedAt, cause) &&
            TakeReadProject(project, savedAt, finder, settings, cause, report);
    } catch (const std::bad_alloc&) {
        cause = std::generic_category().message(ENOMEM);
    }
    if (!read) {
        errorText = OpenErrorText + fileName + "\r\n" + cause;
        return false;
    }
    finder.ResultsOrigin.ProjectSavedAt = savedAt;
    FileName = fileName;
    return true;
}

// ---- free functions ---------------------------------------------------------------------------

QString ScrambleText(QStringView text)
{
    QString result = QString::fromStdString(ScramblePrefix);
    const qsizetype prefixLength = result.size();
    result.append(text);
    XorWithKeys(result, prefixLength);
    return result;
}

bool ReadProjectData(std::string_view data, TDFinder& finder, TSettings& settings,
    std::string& errorText, TProjectFileReport* report)
{
    errorText.clear();
    try {
        if (!CheckHeader(data.substr(0, HeaderSize()), data.size(), errorText)) {
            return false;
        }
        // The prefix is checked: the text is what follows it.
        std::string_view rest = data.substr(HeaderSize());
        const TReadBytes read = [&rest](std::string& out, std::size_t count, std::string&) {
            const std::string_view taken = rest.substr(0, count);
            out.append(taken);
            rest.remove_prefix(taken.size());
            return true;
        };
        TReadProject project;
        return ParseProjectText(read, data.size() - HeaderSize(), project, errorText) &&
            TakeReadProject(project, {}, finder, settings, errorText, report);
    } catch (const std::bad_alloc&) {
        errorText = "Not enough memory to read the project.";
        return false;
    }
}

bool ChangedSinceProjectSaved(const platform::TFileIdentity& now, std::int64_t size,
    platform::TFileTime lastWriteTime, platform::TFileTime creationTime,
    platform::TFileTime savedAt)
{
    if (!now.IsRegularFile() || now.Size != size || now.LastWriteTime != lastWriteTime) {
        return true;
    }
    // The change time moves with every change of a file's bytes, name or status and cannot be
    // set back; a birth time names the very file that was listed.
    return !savedAt.IsZero() &&
        (now.ChangeTime.Ticks() >= savedAt.Ticks() ||
            (!now.BirthTime.IsZero() && now.BirthTime != creationTime));
}
