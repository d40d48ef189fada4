#include "toolkit/FilePropertiesForm.h"

#include "tests/support/TempTree.h"

#include <QString>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(FilePropertiesForm, TheCaptionShowsTheFileNameAsTheGridDoes)
{
    testing_support::TTempTree tree;
    struct TCase {
        const char* Name;
        QString Caption;
    };
    const std::vector<TCase> cases = {
        {"notes.txt", QStringLiteral("notes.txt Properties")},
        {"Été.txt", QStringLiteral("Été.txt Properties")},
        // A stray byte shows as U+FFFD, which the window manager can show; never as a lone
        // surrogate, which it shows as "?".
        {"pic\xFF.jpg", QStringLiteral("pic\uFFFD.jpg Properties")},
    };
    for (const TCase& c : cases) {
        TFilePropertiesForm form;
        form.SetFile(tree.AddFile(c.Name, "x"));
        const QString caption = form.windowTitle();
        EXPECT_EQ(caption, c.Caption) << c.Name;
        EXPECT_TRUE(std::none_of(caption.begin(), caption.end(), [](QChar unit) {
            return unit.isSurrogate();
        })) << c.Name;
    }
}

} // namespace
