// The ELF class check that runs before dlopen.
#include <gtest/gtest.h>

#include <string>

#include "host/ElfClass.h"
#include "host/PluginLibrary.h"

using vqhost::ElfClass;

namespace {

// Checks that a file of the other word size is turned down with a fixed message, and that other
// unusable files are refused with a text from the loader. Which header counts as wrong depends on
// the pointer size of the test program itself, so Host64() picks the fixtures and the expected
// message, and the same tests hold in 32-bit and 64-bit builds.
std::string Fixture(char const* name) { return std::string(VQ_FIXTURES_DIR) + "/" + name; }

bool Host64() { return sizeof(void*) == 8; }

}  // namespace

TEST(ElfClassRead, TellsThirtyTwoFromSixtyFourBit)
{
    EXPECT_EQ(vqhost::ReadElfClass(Fixture("elf32-header.bin")), ElfClass::Elf32);
    EXPECT_EQ(vqhost::ReadElfClass(Fixture("elf64-header.bin")), ElfClass::Elf64);
    // A file that is not ELF and one that does not exist give the same answer; the class alone
    // does not tell them apart.
    EXPECT_EQ(vqhost::ReadElfClass(Fixture("not-elf.so")), ElfClass::Unknown);
    EXPECT_EQ(vqhost::ReadElfClass(Fixture("missing.so")), ElfClass::Unknown);
}

TEST(ElfClassCheck, MismatchGivesTheExactMessage)
{
    std::string const other = Fixture(Host64() ? "elf32-header.bin" : "elf64-header.bin");
    std::string const same = Fixture(Host64() ? "elf64-header.bin" : "elf32-header.bin");
    std::string const expected = Host64() ? "wrong architecture: " + other + " is 32-bit, this host is 64-bit"
                                          : "wrong architecture: " + other + " is 64-bit, this host is 32-bit";
    EXPECT_EQ(vqhost::CheckElfClass(other), expected);
    EXPECT_EQ(vqhost::CheckElfClass(same), "");

    std::string error;
    // Open() must report the same text as CheckElfClass(), which shows that the check's verdict
    // reaches the caller unchanged.
    EXPECT_EQ(vqhost::PluginLibrary::Open(other, error), nullptr);
    EXPECT_EQ(error, expected);
}

// Files the check cannot judge are left to the loader, whose text is passed on.
TEST(ElfClassCheck, OtherFailuresCarryTheLoaderText)
{
    std::string error;
    EXPECT_EQ(vqhost::PluginLibrary::Open(Fixture("not-elf.so"), error), nullptr);
    EXPECT_NE(error.find("not-elf.so"), std::string::npos) << error;
    EXPECT_EQ(vqhost::PluginLibrary::Open(Fixture("missing.so"), error), nullptr);
    EXPECT_NE(error.find("missing.so"), std::string::npos) << error;
    // The same-class header is an ELF file the loader still refuses.
    std::string const same = Fixture(Host64() ? "elf64-header.bin" : "elf32-header.bin");
    EXPECT_EQ(vqhost::PluginLibrary::Open(same, error), nullptr);
    EXPECT_EQ(error.find("wrong architecture"), std::string::npos) << error;
}
