/*
 * Translates portable permission flags into Unix mode bits through a table, so the two sets of
 * values need not match.
 */
#include "framework/security/SPermissions.h"

#include <sys/stat.h>

namespace vorn {
namespace security {

namespace {

struct FlagBit {
    int flag;
    std::uint32_t bit;
};

constexpr FlagBit FLAG_BITS[] = {
    {SPermissions::OWNER_READ, S_IRUSR},     {SPermissions::OWNER_WRITE, S_IWUSR},
    {SPermissions::OWNER_EXECUTE, S_IXUSR},  {SPermissions::GROUP_READ, S_IRGRP},
    {SPermissions::GROUP_WRITE, S_IWGRP},    {SPermissions::GROUP_EXECUTE, S_IXGRP},
    {SPermissions::OTHERS_READ, S_IROTH},    {SPermissions::OTHERS_WRITE, S_IWOTH},
    {SPermissions::OTHERS_EXECUTE, S_IXOTH},
};

}  // namespace

int SPermissions::Set(int flags)
{
    // Starting from zero makes each call replace the earlier mode: OWNER_READ with GROUP_READ
    // (0x009) gives octal 0440, and no flags give 0.
    mode = 0;
    for (FlagBit const& entry : FLAG_BITS) {
        if (flags & entry.flag) mode |= entry.bit;
    }
    return 1;
}

void SPermissions::Clean() {}

}  // namespace security
}  // namespace vorn
