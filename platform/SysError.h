#pragma once

#include <string>
#include <system_error>

namespace platform {

// Not an errno value: the name is a symbolic link that another user made in a folder where
// everyone may create files and only their owners may remove them (sticky and writable by
// all, like /tmp), and it belongs neither to this user nor to the folder's owner. The kernel
// refuses to follow such a link (fs.protected_symlinks), and so does every writer of the
// program: it may have been put there to make the user replace a file of their own.
inline constexpr int ForeignLinkCode = 0x10CC1;

// An error as a value: an errno code (0 = success) with the system's text for it.
struct TSysError {
    int Code = 0;

    explicit operator bool() const { return Code != 0; }
    std::string Text() const
    {
        if (Code == ForeignLinkCode) {
            return "It is a symbolic link that another user made in a folder everyone may write "
                   "to; such a link is not followed";
        }
        return std::generic_category().message(Code);
    }
    friend bool operator==(const TSysError&, const TSysError&) = default;
};

} // namespace platform
