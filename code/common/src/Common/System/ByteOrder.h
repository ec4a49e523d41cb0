#pragma once

// Where the octets of an IPv4 number lie. The first octet is the leftmost one in
// dotted text.
//   Network: first octet in bits 0-7 (the socket-address layout on little-endian hosts).
//   Host:    first octet in bits 24-31, so numeric order follows address order.
enum class ByteOrder
{
    Network = 0,
    Host = 1,
};
