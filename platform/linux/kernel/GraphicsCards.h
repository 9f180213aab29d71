#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/DetailCounters.h"
#include "platform/linux/kernel/Nvml.h"
#include "platform/linux/kernel/SysfsAttribute.h"
#include "platform/linux/kernel/TemperatureSensors.h"

namespace lm {

// Every graphics device: each DRM card (card0, card1, ...; not their connectors), and the
// devices of NVIDIA's management library. A card whose runtime power state is not active is
// asleep, and then nothing else of it is read: reading a busy, memory or sensor file of a
// suspended card wakes it (and keeps a laptop's discrete GPU awake while the details show).
// Its files are opened the first time it is seen awake and kept.
class GraphicsCards {
  public:
    GraphicsCards(std::string sysRoot, NvmlLoader loadNvml);
    ~GraphicsCards();

    // The devices found at the first call, with this moment's readings.
    std::span<const GraphicsCardState> read();

  private:
    struct Card {
        std::string dir;  // the card's sysfs folder; empty for a device known to NVML only
        std::optional<SysfsAttribute> powerState;
        bool opened = false;  // its sensor and memory files, once it was first awake
        std::optional<TemperatureSensor> temperature;
        std::optional<SysfsAttribute> memoryUsed;
        std::optional<SysfsAttribute> memoryInstalled;
        std::optional<unsigned> nvmlIndex;
        NvmlLibrary::Device nvmlDevice = nullptr;
    };

    void discover();
    bool asleep(Card& card);
    void open(Card& card, GraphicsCardState& state);
    void readSysfs(Card& card, GraphicsCardState& state);
    void readNvml(Card& card, GraphicsCardState& state);
    NvmlLibrary* nvml();

    std::string sysRoot_;
    NvmlLoader loadNvml_;
    std::unique_ptr<NvmlLibrary> nvml_;
    bool nvmlTried_ = false;
    bool discovered_ = false;
    std::vector<Card> cards_;
    std::vector<GraphicsCardState> states_;  // one per card, in the same order
};

}  // namespace lm
