/*
 * Compiles a mask once into a list of tokens, with the characters of all sets kept in one shared
 * list of ranges, and then matches whole texts against it. The mask and the text are folded the
 * same way, so each token compares code points. Matching keeps only the position of the last "*",
 * so failing to match never splits into many paths.
 */
#include "engine/Masks.h"

#include "engine/ZYUtils.h"

#include <QList>
#include <QString>

namespace {

// The text in composed form and case-folded, as code points: a letter with its accent is one
// character however it is written.
std::vector<char32_t> FoldedCodePoints(QStringView text)
{
    // Both the mask and every text come through here, so a match is plain equality of code points
    // after folding.
    return CodePointsOf(CaseFoldedText(ComposedText(text)));
}

} // namespace

TFileMask::TFileMask(QStringView mask)
{
    const std::vector<char32_t> chars = FoldedCodePoints(mask);
    const std::size_t n = chars.size();
    std::size_t i = 0;
    while (i < n) {
        const char32_t c = chars[i];
        TToken token;
        if (c == U'*') {
            token.Kind = tkAnyRun;
            ++i;
            // Runs of "*" are one "*".
            while (i < n && chars[i] == U'*') {
                ++i;
            }
        } else if (c == U'?') {
            token.Kind = tkAnyOne;
            ++i;
        } else if (c == U'[') {
            token.Kind = tkSet;
            ++i;
            if (i < n && chars[i] == U'!') {
                token.Negated = true;
                ++i;
            }
            // A set's members go into the shared FRanges; the token keeps only where they start
            // and how many there are.
            token.FirstRange = std::uint32_t(FRanges.size());
            bool closed = false;
            while (i < n) {
                const char32_t first = chars[i];
                if (first == U']') {
                    closed = true;
                    ++i;
                    break;
                }
                // "x-y" is a range unless the "-" is the set's last character.
                if (i + 2 < n && chars[i + 1] == U'-' && chars[i + 2] != U']') {
                    FRanges.push_back({first, chars[i + 2]});
                    i += 3;
                } else {
                    FRanges.push_back({first, first});
                    ++i;
                }
            }
            token.RangeCount = std::uint32_t(FRanges.size()) - token.FirstRange;
            // An invalid mask keeps no tokens, and Matches then returns false before it looks at
            // them.
            if (!closed || token.RangeCount == 0) {
                FValid = false;
                FTokens.clear();
                FRanges.clear();
                return;
            }
        } else {
            token.Kind = tkChar;
            token.Char = c;
            ++i;
        }
        FTokens.push_back(token);
    }
}

bool TFileMask::MatchesOne(const TToken& token, char32_t c) const
{
    switch (token.Kind) {
    case tkChar:
        return token.Char == c;
    case tkAnyOne:
        return true;
    case tkSet: {
        bool inSet = false;
        for (std::uint32_t k = 0; k < token.RangeCount && !inSet; ++k) {
            const TRange& range = FRanges[token.FirstRange + k];
            inSet = c >= range.First && c <= range.Last;
        }
        // With "[!0-9]", the digit 5 is in the set, so true != true gives false.
        return inSet != token.Negated;
    }
    case tkAnyRun:
        // Matches handles "*" itself before calling this, so this case is never matched here.
        break;
    }
    return false;
}

bool TFileMask::Matches(QStringView text) const
{
    if (!FValid) {
        return false;
    }
    const std::vector<char32_t> chars = FoldedCodePoints(text);
    const std::size_t n = chars.size();
    const std::size_t m = FTokens.size();
    constexpr std::size_t None = std::size_t(-1);

    // Every token but "*" takes exactly one character, so on a mismatch it is enough to go
    // back to the last "*" and let it take one character more.
    std::size_t t = 0;
    std::size_t k = 0;
    std::size_t starToken = None;
    std::size_t starText = 0;
    // Mask "a*c" and text "abcc": "*" takes "b" and then fails on the last "c", so it goes back
    // and takes "bc".
    while (t < n) {
        if (k < m && FTokens[k].Kind == tkAnyRun) {
            starToken = k++;
            starText = t;
        } else if (k < m && MatchesOne(FTokens[k], chars[t])) {
            ++k;
            ++t;
        } else if (starToken != None) {
            k = starToken + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // Any "*" left at the end of the mask matches nothing, so it does not stop a match.
    while (k < m && FTokens[k].Kind == tkAnyRun) {
        ++k;
    }
    return k == m;
}

bool MatchesMask(QStringView text, QStringView mask)
{
    // The mask is compiled again on each call, so a TFileMask built once does better when many
    // texts are tested.
    return TFileMask(mask).Matches(text);
}

bool MatchesMask(const std::string& text, const std::string& mask)
{
    return MatchesMask(NameText(text), NameText(mask));
}
