/*
 * Names the JSON keys used in OSCQuery node descriptions. They are protocol text that clients
 * match literally, so changing a string breaks the exchange even though the program still
 * compiles.
 */
#pragma once
// The OSCQuery protocol's attribute names, as the control model describes and mirrors OSC
// nodes with them.

inline constexpr const char* kKXOSCQ_ReqAttr_Path = "FULL_PATH";
inline constexpr const char* kKXOSCQ_ReqAttr_Desc = "DESCRIPTION";
inline constexpr const char* kKXOSCQ_ReqAttr_Type = "TYPE";
// Holds a dictionary from child name to that child's own description, so descriptions nest.
inline constexpr const char* kKXOSCQ_ReqAttr_Contents = "CONTENTS";
inline constexpr const char* kKXOSCQ_OptAttr_Tags = "TAGS";
inline constexpr const char* kKXOSCQ_OptAttr_Ext_Type = "EXTENDED_TYPE";
inline constexpr const char* kKXOSCQ_OptAttr_Access = "ACCESS";
inline constexpr const char* kKXOSCQ_OptAttr_Clipmode = "CLIPMODE";
inline constexpr const char* kKXOSCQ_OptAttr_Unit = "UNIT";
inline constexpr const char* kKXOSCQ_OptAttr_Critical = "CRITICAL";
inline constexpr const char* kKXOSCQ_OptAttr_Value = "VALUE";
inline constexpr const char* kKXOSCQ_OptAttr_Range = "RANGE";
// MIN, MAX and VALS are keys inside a RANGE entry, not attributes of the node itself.
inline constexpr const char* kKXOSCQ_OptAttr_Range_Min = "MIN";
inline constexpr const char* kKXOSCQ_OptAttr_Range_Max = "MAX";
inline constexpr const char* kKXOSCQ_OptAttr_Range_Vals = "VALS";
