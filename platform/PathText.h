#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Small text operations on paths, shared by the platform layer. They never touch the file
// system.

// The path with one trailing "/" added when it has none; an empty text stays empty.
inline std::string WithTrailingSlash(std::string path)
{
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path;
}

// The path without its trailing "/"s; the root "/" stays "/".
inline std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The folder part of a path, without a trailing "/": "." for a bare name, "/" for a name in
// the root.
inline std::string ParentFolder(const std::string& path)
{
    std::string trimmed = WithoutTrailingSlashes(path);
    std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return trimmed.substr(0, slash);
}

// The path as a URI escapes it (trash info files, file: URIs): letters, digits, "-._~" and
// "/" stay, every other byte becomes "%" and two upper-case hex digits, so names that are not
// UTF-8 keep their bytes.
inline std::string PercentEncode(const std::string& path)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~' || byte == '/';
        if (keep) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += Hex[byte >> 4];
            encoded += Hex[byte & 0x0F];
        }
    }
    return encoded;
}

// The first bytes of text, at most room of them, cut short where needed but never inside a
// well-formed UTF-8 sequence: a character that would be cut goes whole. Bytes that are not
// part of a well-formed sequence (a name that is not UTF-8) are single units and are kept as
// they come, so such a name never shrinks to nothing.
inline std::string CutToFit(const std::string& text, std::size_t room)
{
    if (text.size() <= room) {
        return text;
    }
    const auto byteAt = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const auto continuation = [&](std::size_t at) { return (byteAt(at) & 0xC0) == 0x80; };
    std::size_t cut = room;
    if (continuation(cut)) {
        // Look back for the lead byte of the sequence the cut falls in.
        std::size_t lead = cut;
        while (lead > 0 && cut - lead < 3 && continuation(lead)) {
            --lead;
        }
        const unsigned char first = byteAt(lead);
        const std::size_t length = first >= 0xF0 && first <= 0xF4 ? 4
            : first >= 0xE0 && first <= 0xEF                      ? 3
            : first >= 0xC2 && first <= 0xDF                      ? 2
                                                                  : 0;
        bool wellFormed = length != 0 && lead + length > cut && lead + length <= text.size();
        for (std::size_t at = lead + 1; wellFormed && at < lead + length; ++at) {
            wellFormed = continuation(at);
        }
        if (wellFormed) {
            cut = lead;
        }
    }
    return text.substr(0, cut);
}

// A file name made of stem and suffix that fits the 255 bytes a name may have on Linux: the
// stem is cut short as CutToFit cuts it when both do not fit.
inline std::string NameWithSuffix(const std::string& stem, const std::string& suffix)
{
    constexpr std::size_t NameMax = 255;
    const std::size_t room = suffix.size() < NameMax ? NameMax - suffix.size() : 0;
    return CutToFit(stem, room) + suffix;
}

// The non-empty parts of text between separators: the components of a path with "/", the
// fields of a line with " ".
inline std::vector<std::string> SplitText(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

inline std::string JoinPath(const std::string& folder, const std::string& name)
{
    return WithTrailingSlash(folder) + name;
}

} // namespace platform
