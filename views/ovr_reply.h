#pragma once
// The front end's replies are written in foundation/ovr_reply.h.
#include "foundation/ovr_reply.h"
