#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/linux/kernel/Nvml.h"

namespace lm::test {

// What a fake NVML library reports; the test keeps it and changes it between calls.
struct FakeNvmlState {
    bool installed = true;
    bool initializes = true;
    std::map<unsigned, unsigned> utilizationByIndex;  // devices present and their busy %
    std::map<unsigned, std::string> nameByIndex;      // the names those devices give
    std::map<unsigned, unsigned> temperatureByIndex;  // degrees Celsius
    std::map<unsigned, NvmlLibrary::Memory> memoryByIndex;
    int calls = 0;  // calls that ask a device for something (each one wakes it)
    int loads = 0;
    int utilizationReads = 0;

    NvmlLoader loader() {
        return [this]() -> std::unique_ptr<NvmlLibrary> {
            ++loads;
            if (!installed)
                return nullptr;
            return std::make_unique<Library>(*this);
        };
    }

    class Library final : public NvmlLibrary {
      public:
        explicit Library(FakeNvmlState& s) : state_(s) {}
        bool initialize() override { return state_.initializes; }
        std::optional<Device> deviceByIndex(unsigned index) override {
            if (!state_.utilizationByIndex.count(index))
                return std::nullopt;
            // Device handles are opaque to the caller; the index stands in for one.
            return reinterpret_cast<Device>(static_cast<std::uintptr_t>(index + 1));
        }
        std::optional<unsigned> gpuUtilization(Device device) override {
            ++state_.utilizationReads;
            const auto index = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(device) - 1);
            const auto it = state_.utilizationByIndex.find(index);
            if (it == state_.utilizationByIndex.end())
                return std::nullopt;
            return it->second;
        }

        std::optional<std::string> deviceName(Device device) override {
            return find(state_.nameByIndex, device);
        }
        std::optional<unsigned> deviceCount() override {
            return static_cast<unsigned>(state_.utilizationByIndex.size());
        }
        std::optional<Memory> memoryInfo(Device device) override {
            return find(state_.memoryByIndex, device);
        }
        std::optional<unsigned> temperature(Device device) override {
            return find(state_.temperatureByIndex, device);
        }
        std::optional<unsigned> slowdownTemperature(Device device) override {
            ++state_.calls;
            return std::nullopt;
        }

      private:
        template <typename Value>
        std::optional<Value> find(const std::map<unsigned, Value>& values, Device device) {
            ++state_.calls;
            const auto index = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(device) - 1);
            const auto it = values.find(index);
            if (it == values.end())
                return std::nullopt;
            return it->second;
        }

        FakeNvmlState& state_;
    };
};

}  // namespace lm::test
