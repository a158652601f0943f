// What every format tells the host and the user about the product.
#pragma once

struct SProduct {
    static constexpr char const* kName = "Velvetquench";
    static constexpr char const* kVendorText = "velvetquench.io";  // the maker's domain, 15 characters
    static constexpr char const* kSupportAddress = "support@velvetquench.io";
    static constexpr int kVendorVersion = 101;  // shown to users as "1.01"
};
