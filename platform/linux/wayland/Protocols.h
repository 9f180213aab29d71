#pragma once

// The generated client code of the protocols beyond the core one. Layer-shell names one
// argument "namespace", which C accepts and C++ does not; only that parameter's name in the
// generated declarations changes here, nothing that reaches the wire.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
