#include "UnreadableFolder.h"

#include <dirent.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

namespace {

    constexpr unsigned readAnything[] = { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH };

    // Raises or lowers the calling thread's effective set for `readAnything`; they stay in the
    // permitted set, so they can be raised again.
    bool setEffective(bool raised)
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        for (const unsigned capability : readAnything) {
            const unsigned bit = 1u << (capability % 32);
            auto& effective = data[capability / 32].effective;
            effective = raised ? (effective | (bit & data[capability / 32].permitted))
                               : (effective & ~bit);
        }
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    bool canList(const std::string& path)
    {
        DIR* folder = ::opendir(path.c_str());
        if (!folder)
            return false;
        ::closedir(folder);
        return true;
    }

} // namespace

UnreadableFolder::UnreadableFolder(std::string path)
    : path_(std::move(path))
{
    if (::chmod(path_.c_str(), 0) != 0)
        return;
    if (canList(path_) && ::geteuid() == 0)
        loweredCapabilities_ = setEffective(false);
    usable_ = !canList(path_);
}

UnreadableFolder::~UnreadableFolder()
{
    if (loweredCapabilities_)
        setEffective(true);
    ::chmod(path_.c_str(), 0700); // so that the temporary tree can be removed
}

} // namespace testsupport
