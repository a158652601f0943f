/*
 * Reads the first five bytes of a file to tell a 32-bit ELF file from a 64-bit one, and compares
 * that with the pointer size of the running process. CheckElfClass turns a mismatch into a message
 * and lets an unknown class through.
 */
#include "host/ElfClass.h"

#include <fstream>

namespace vqhost {
namespace {

// Callers must rule out Unknown first, since it would come out as "64-bit".
char const* BitsText(ElfClass elfClass) { return elfClass == ElfClass::Elf32 ? "32-bit" : "64-bit"; }

}  // namespace

ElfClass ReadElfClass(std::string const& path)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char ident[5] = {};
    // A file shorter than five bytes fails here just like one that cannot be opened.
    if (!file.read(reinterpret_cast<char*>(ident), sizeof ident)) {
        return ElfClass::Unknown;
    }
    if (ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F') {
        return ElfClass::Unknown;
    }
    // EI_CLASS: 1 is ELFCLASS32, 2 ELFCLASS64.
    if (ident[4] == 1) {
        return ElfClass::Elf32;
    }
    return ident[4] == 2 ? ElfClass::Elf64 : ElfClass::Unknown;
}

ElfClass HostElfClass() { return sizeof(void*) == 8 ? ElfClass::Elf64 : ElfClass::Elf32; }

std::string CheckElfClass(std::string const& path)
{
    ElfClass const fileClass = ReadElfClass(path);
    ElfClass const hostClass = HostElfClass();
    if (fileClass == ElfClass::Unknown || fileClass == hostClass) {
        return std::string();
    }
    return "wrong architecture: " + path + " is " + BitsText(fileClass) + ", this host is " + BitsText(hostClass);
}

}  // namespace vqhost
