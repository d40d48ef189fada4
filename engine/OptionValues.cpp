/*
 * Wraps the RegRead and RegWrite calls with range checks and conversions: numbers are held to
 * bounded ranges, dates move from the packed Integer form to the Time form, and folder lists are
 * kept as numbered String values. The functions keep no state between calls; the registry section
 * is all they share, so they can be called in any order.
 */
#include "engine/OptionValues.h"

#include "engine/FileTimeHelper.h"
#include "engine/RegistryAccess.h"
#include "platform/SysCalls.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>

std::string TrimBlanks(const std::string& text)
{
    // The cast matters where plain char is signed: bytes above 127, as in UTF-8 text, then count
    // as kept characters rather than blanks.
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    // For text that is empty or all blanks, first reaches the end and last reaches the beginning,
    // so the test fails and the result is empty.
    return first < last ? std::string(first, last) : std::string();
}

std::uint8_t RegReadByte(const std::string& section, const std::string& name,
    std::uint8_t defaultValue, std::uint8_t maximum)
{
    const std::int32_t value = RegReadInteger(section, name, defaultValue);
    // A stored 300 with maximum 255 gives the default, and so does a stored -1.
    return value >= 0 && value <= maximum ? std::uint8_t(value) : defaultValue;
}

std::int64_t RegReadSizeLimit(const std::string& section, const std::string& name)
{
    return std::max<std::int64_t>(RegReadInteger(section, name, 0), 0);
}

bool RegWriteSizeLimit(const std::string& section, const std::string& name, std::int64_t limit)
{
    return RegWriteInteger(
        section, name, std::int32_t(std::clamp<std::int64_t>(limit, 0, MaxStoredSizeLimit)));
}

double RegReadDateWithLegacy(const std::string& section, const std::string& name, double fallback)
{
    double date = RegReadTime(section, name + "64", fallback);
    // A NaN or infinite Time value would spread into date arithmetic, so it counts as unreadable.
    if (!std::isfinite(date)) {
        date = fallback;
    }
    const std::int32_t legacy = RegReadInteger(section, name, 0);
    // Zero marks no legacy value; when the conversion fails, the Time value read above stays.
    if (legacy != 0) {
        if (std::optional<double> converted = PackedFileDateToDateTime(legacy)) {
            date = *converted;
            // Keep the migrated date even when the options are not saved in this run.
            RegWriteDate(section, name, date);
        }
    }
    // This runs even when the conversion failed, so a later run reads only the Time value.
    RegRemoveValue(section, name);
    return date;
}

bool RegWriteDate(const std::string& section, const std::string& name, double value)
{
    return RegWriteTime(section, name + "64", value);
}

std::optional<double> PackedFileDateToDateTime(std::int32_t packed)
{
    // Working on unsigned bits keeps the shifts from carrying the sign bit down, which a year
    // offset of 64 or more sets.
    const std::uint32_t bits = std::uint32_t(packed);
    const std::uint32_t date = bits >> 16;
    const std::uint32_t time = bits & 0xFFFF;
    // The seconds field holds halves: 29 in the low five bits gives 58, so odd seconds never come
    // out.
    return EncodeDateTime(int(1980 + (date >> 9)), int((date >> 5) & 0x0F), int(date & 0x1F),
        int(time >> 11), int((time >> 5) & 0x3F), int((time & 0x1F) * 2), 0);
}

bool FolderExists(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    struct statx info { };
    // Only the type is asked for. Any failure, such as a missing path or no permission, reads as
    // no folder.
    if (platform::Sys().Statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE, &info) != 0) {
        return false;
    }
    return S_ISDIR(info.stx_mode);
}

void LoadFolderList(const std::string& section, std::vector<std::string>& list)
{
    list.clear();
    // Reading stops at the first missing or empty number, so a gap in the numbering hides every
    // entry after it.
    for (std::int64_t i = 0;; ++i) {
        const std::string folder = RegReadString(section, std::to_string(i), std::string());
        if (folder.empty()) {
            break;
        }
        // A vanished folder is dropped, but counting goes on past it.
        if (FolderExists(folder)) {
            list.push_back(folder);
        }
    }
}

bool SaveFolderList(const std::string& section, const std::vector<std::string>& list)
{
    bool stored = RegClearKey(section);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The write comes before && stored, so every entry is still written after an earlier
        // failure; the result is false if anything failed.
        stored = RegWriteString(section, std::to_string(i), list[i]) && stored;
    }
    return stored;
}
