#pragma once

namespace tolvane {

// What a provider can report besides drive times; fixed when the provider is created.
struct ProviderCapabilities {
    bool supportsIncidents = false;
    bool supportsCongestion = false;

    friend bool operator==(const ProviderCapabilities &, const ProviderCapabilities &) = default;
};

} // namespace tolvane
