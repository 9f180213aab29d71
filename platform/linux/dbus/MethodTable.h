#pragma once

#include <gio/gio.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/GLibHandles.h"

namespace lm {

// The outcome of one method call of an exported object: a reply or a D-Bus error.
struct DbusReply {
    VariantPtr reply;  // a tuple; null on error
    std::string errorName;
    std::string errorMessage;
    bool ok() const { return errorName.empty(); }

    // Takes the floating `tuple`.
    static DbusReply value(GVariant* tuple);
    static DbusReply error(const char* name, std::string message);
};

// One method of an exported interface: its name, the tuple type of its arguments and the
// member that answers it. An object lists its methods in one table beside its introspection
// data; `methodTableMismatches` says where the two disagree.
template <typename Object>
struct DbusMethod {
    const char* name;
    const char* inSignature;  // e.g. "(is)"; "()" for none
    DbusReply (Object::*handler)(GVariant* parameters);
};

namespace dbus_detail {
bool argumentsFit(const char* inSignature, GVariant* parameters);
DbusReply notCallable(std::string_view method);
struct MethodName {
    const char* name;
    const char* inSignature;
};
std::vector<std::string> mismatches(const char* introspectionXml,
                                    std::span<const MethodName> table);
}  // namespace dbus_detail

// Answers `method` from the table row of that name when `parameters` fit its signature;
// any other call gets InvalidArgs "unknown method or wrong arguments: METHOD". (An object
// registered with GDBus never sees such a call: the bus connection checks name and arguments
// against the introspection data first.)
template <typename Object>
DbusReply dispatchCall(std::span<const DbusMethod<Object>> table, Object& object,
                       std::string_view method, GVariant* parameters) {
    for (const auto& row : table) {
        if (method == row.name && dbus_detail::argumentsFit(row.inSignature, parameters)) {
            // GCC 12 takes a call through a member pointer on a small object without a
            // virtual table for a read of that table past the object's end (-Warray-bounds).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
            return (object.*row.handler)(parameters);
#pragma GCC diagnostic pop
        }
    }
    return dbus_detail::notCallable(method);
}

// One line for each method that the first interface of `introspectionXml` and the table do
// not list alike (missing on one side, or other argument types); empty when they agree.
template <typename Object>
std::vector<std::string> methodTableMismatches(const char* introspectionXml,
                                               std::span<const DbusMethod<Object>> table) {
    std::vector<dbus_detail::MethodName> names;
    for (const auto& row : table)
        names.push_back({row.name, row.inSignature});
    return dbus_detail::mismatches(introspectionXml, names);
}

// Sends `result` as the invocation's reply or error.
void returnReply(GDBusMethodInvocation* invocation, const DbusReply& result);

}  // namespace lm
