// Feeds damaged portal Responses, as serialized bodies off the bus, to the Response reader:
// whatever a portal sends, it reads within the message and never trusts a field's type.
// The input is laid over a well-formed Response (byte by byte, exclusive or), so the runs
// explore near-valid messages; input beyond the template's end extends it.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/linux/GLibHandles.h"
#include "platform/linux/dbus/PortalShortcuts.h"

namespace {

std::vector<std::uint8_t> wellFormedResponse() {
    GError* error = nullptr;
    lm::VariantPtr sample = lm::takeVariant(g_variant_parse(
        G_VARIANT_TYPE("(ua{sv})"),
        "(uint32 0, {'session_handle': <'/org/freedesktop/portal/desktop/session/1_2/s'>, "
        "'shortcuts': <[('toggle-hud', {'description': <'d'>, "
        "'trigger_description': <'Alt+Super+N'>}), ('other', @a{sv} {})]>})",
        nullptr, nullptr, &error));
    if (!sample)
        __builtin_trap();
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_data(sample.get()));
    return {data, data + g_variant_get_size(sample.get())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::uint8_t> sample = wellFormedResponse();
    std::vector<std::uint8_t> message = sample;
    if (size > message.size())
        message.resize(size);
    for (std::size_t i = 0; i < size; ++i)
        message[i] ^= data[i];

    // GVariant reads untrusted data (trusted = FALSE) within the bytes it is given.
    GBytes* bytes = g_bytes_new(message.data(), message.size());
    lm::VariantPtr body =
        lm::takeVariant(g_variant_new_from_bytes(G_VARIANT_TYPE("(ua{sv})"), bytes, FALSE));
    g_bytes_unref(bytes);
    const lm::PortalResponse response = lm::parsePortalResponse(body.get());

    std::uint32_t code = 0;
    g_variant_get_child(body.get(), 0, "u", &code);
    if (response.code != code)
        __builtin_trap();
    // Every shortcut and the handle take room in the message.
    if (response.shortcuts.size() > message.size())
        __builtin_trap();
    if (response.sessionHandle && response.sessionHandle->size() > message.size())
        __builtin_trap();
    return 0;
}
