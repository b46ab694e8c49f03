#pragma once
// The plain success reply of the front end.
inline constexpr const char OVRsuccess[] =
    "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText></OVR>";
