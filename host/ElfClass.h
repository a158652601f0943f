// The ELF class (32- or 64-bit) of a file, checked before dlopen so that a
// mismatch gets a clear message instead of the loader's.
#pragma once

#include <string>

namespace vqhost {

enum class ElfClass { Unknown, Elf32, Elf64 };

// Unknown when the file cannot be read or is not ELF (dlopen reports those).
ElfClass ReadElfClass(std::string const& path);
ElfClass HostElfClass();

// Empty when the classes match or the file's class is unknown; otherwise
// "wrong architecture: PATH is 32-bit, this host is 64-bit" (or the reverse).
std::string CheckElfClass(std::string const& path);

}  // namespace vqhost
