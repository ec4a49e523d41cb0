#pragma once

// Texts for the error numbers of the socket layer and the name resolver:
// X(code, macro, text); the macro ties each code to the system's own value.
#define QUILOX_SOCKET_ERRORS(X)                                                                                        \
    X(4, EINTR, "A blocking operation was interrupted by a call to WSACancelBlockingCall.")                            \
    X(11, EAGAIN, "The socket is marked as nonblocking and the connection\n cannot be completed immediately.")         \
    X(13, EACCES, "An attempt was made to access a socket in a way forbidden by its access permissions.")              \
    X(14, EFAULT, "The buf parameter is not completely contained in a valid part of the user address space.")          \
    X(22, EINVAL, "Level is not valid, or the information in option value is not valid.")                              \
    X(24, EMFILE, "No more socket descriptors are available.")                                                         \
    X(88, ENOTSOCK, "The descriptor is not a socket.")                                                                 \
    X(90, EMSGSIZE, "The message was larger than the internal message buffer or some other network limit.")            \
    X(91, EPROTOTYPE, "The specified protocol is the wrong type for this socket.")                                     \
    X(92, ENOPROTOOPT,                                                                                                 \
      "The option is unknown or unsupported for the specified provider or socket (see SO_GROUP_PRIORITY "              \
      "limitations).")                                                                                                 \
    X(93, EPROTONOSUPPORT, "The specified protocol is not supported.")                                                 \
    X(95, EOPNOTSUPP, "The attempted operation is not supported for the type of object referenced.")                   \
    X(97, EAFNOSUPPORT, "The specified address family is not supported.")                                              \
    X(98, EADDRINUSE, "The socket's local address is already in use and the socket")                                   \
    X(99, EADDRNOTAVAIL, "The server address is not a valid address (such as ADDR_ANY).")                              \
    X(100, ENETDOWN, "The network subsystem or the associated service provider has failed.")                           \
    X(101, ENETUNREACH, "Packet transfer error. Please check your network interface status.")                          \
    X(102, ENETRESET,                                                                                                  \
      "The connection has been broken due to the keep-alive\n activity detecting a failure while the operation was "   \
      "in progress.")                                                                                                  \
    X(103, ECONNABORTED, "Connection is closed by an application in your system.")                                     \
    X(104, ECONNRESET, "Your connection is closed by server.")                                                         \
    X(105, ENOBUFS, "No buffer space is available.")                                                                   \
    X(106, EISCONN, "The socket is already connected (connection-oriented sockets only).")                             \
    X(107, ENOTCONN, "The socket is not connected.")                                                                   \
    X(108, ESHUTDOWN, "The socket has been shut down.")                                                                \
    X(110, ETIMEDOUT,                                                                                                  \
      "Something prevents server connection. Please check your \nFirewall/antivirus configurations and other "         \
      "related network settings.")                                                                                     \
    X(111, ECONNREFUSED, "Authentication service is not ready.")                                                       \
    X(114, EALREADY, "A nonblocking connect call is in progress on the specified socket.")                             \
    X(115, EINPROGRESS,                                                                                                \
      "A blocking Windows Sockets 1.1 call is in progress, or the service provider is still processing a callback "    \
      "function.")                                                                                                     \
    X(-2, EAI_NONAME, "Authoritative Answer Host not found.")                                                          \
    X(-3, EAI_AGAIN, "Authoritative Answer Host not found.")                                                           \
    X(-5, EAI_NODATA, "A socket operation was attempted to an unreachable host.")                                      \
    X(-7, EAI_SOCKTYPE, "The specified socket type is not supported in this address family.")
