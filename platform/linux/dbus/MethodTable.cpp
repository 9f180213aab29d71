/*
 * Builds the replies and errors that exported objects answer with, and checks a method table
 * against its introspection XML. For a dispatched call, the argument type is tested here, the
 * handler's outcome travels as a DbusReply, and returnReply turns that into the one answer the
 * invocation gets.
 */
#include "platform/linux/dbus/MethodTable.h"

#include <utility>

namespace lm {

DbusReply DbusReply::value(GVariant* tuple) {
    DbusReply r;
    r.reply = takeVariant(tuple);
    return r;
}

DbusReply DbusReply::error(const char* name, std::string message) {
    DbusReply r;
    // ok() looks at this name alone, so an empty one would pass for a success with a null reply.
    r.errorName = name;
    r.errorMessage = std::move(message);
    return r;
}

namespace dbus_detail {

bool argumentsFit(const char* inSignature, GVariant* parameters) {
    // Null parameters never fit, so a call without arguments must bring the empty tuple "()".
    return parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(inSignature));
}

DbusReply notCallable(std::string_view method) {
    return DbusReply::error("org.freedesktop.DBus.Error.InvalidArgs",
                            "unknown method or wrong arguments: " + std::string(method));
}

namespace {

// The tuple type of a method's arguments as the introspection data lists them.
std::string inSignature(const GDBusMethodInfo* method) {
    std::string s = "(";
    // A null list gives "()"; arguments of types i and s give "(is)".
    for (GDBusArgInfo** arg = method->in_args; arg && *arg; ++arg)
        s += (*arg)->signature;
    return s + ")";
}

}  // namespace

std::vector<std::string> mismatches(const char* introspectionXml,
                                    std::span<const MethodName> table) {
    NodeInfoPtr node(g_dbus_node_info_new_for_xml(introspectionXml, nullptr));
    if (!node || !node->interfaces || !node->interfaces[0])
        return {"the introspection data do not parse"};
    // Borrowed from node, which must outlive every use of it; the lines in out are copies.
    const GDBusInterfaceInfo* info = node->interfaces[0];
    std::vector<std::string> out;
    for (GDBusMethodInfo** m = info->methods; m && *m; ++m) {
        const std::string described = inSignature(*m);
        std::size_t rows = 0;
        for (const MethodName& row : table) {
            if (g_strcmp0(row.name, (*m)->name) != 0)
                continue;
            // Counting goes on after a match so that a repeated row shows up; dispatchCall would
            // answer from the first that fits.
            ++rows;
            if (described != row.inSignature)
                out.push_back(std::string((*m)->name) + ": introspection " + described +
                              ", table " + row.inSignature);
        }
        if (rows == 0)
            out.push_back(std::string((*m)->name) + ": in the introspection data only");
        else if (rows > 1)
            out.push_back(std::string((*m)->name) + ": in the table more than once");
    }
    for (const MethodName& row : table) {
        if (!g_dbus_interface_info_lookup_method(const_cast<GDBusInterfaceInfo*>(info), row.name))
            out.push_back(std::string(row.name) + ": in the table only");
    }
    return out;
}

}  // namespace dbus_detail

void returnReply(GDBusMethodInvocation* invocation, const DbusReply& result) {
    if (!result.ok()) {
        g_dbus_method_invocation_return_dbus_error(invocation, result.errorName.c_str(),
                                                   result.errorMessage.c_str());
        // Either return call uses up the invocation, so only one may run.
        return;
    }
    // The invocation takes a reference of its own (it sinks only floating ones), so the
    // result's is dropped with it.
    g_dbus_method_invocation_return_value(invocation, result.reply.get());
}

}  // namespace lm
