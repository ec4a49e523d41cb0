#pragma once

// Texts for the error codes the management server sends: X(code, text).
// Code 284 carries the server's own text and is handled apart.
#define QUILOX_SERVER_ERRORS(X)                                                                                        \
    X(256, "Authentication key (or virtual token PIN) is invalid")                                                     \
    X(257, "Server-ID is invalid. Please contact your administrator.")                                                 \
    X(258, "Manager has forced you to change your PIN.")                                                               \
    X(262, "User ID not found. Please contact your administrator.")                                                    \
    X(263, "Your account has been disabled. Please contact your administrator.")                                       \
    X(264, "Your account has been expired. Please contact your administrator.")                                        \
    X(265, "You are not allowed to login with this authentication type. Please contact your administrator.")           \
    X(266, "You are not allowed to login with this token type. Please contact your administrator.")                    \
    X(267, "You are not allowed to login at this time. Please contact your administrator.")                            \
    X(268, "You are not allowed to login from this machine. Please contact your administrator.")                       \
    X(269, "You are not allowed to login from this machine. Please contact your administrator.")                       \
    X(270, "You are not allowed to login by this IP. Please contact your administrator.")                              \
    X(271, "You are not allowed to connect to this server IP. Please contact your administrator.")                     \
    X(273, "Token is blocked. Please contact your administrator.")                                                     \
    X(274, "Remote configuration is disabled")                                                                         \
    X(277, "Maximum number of policies reached. Please contact your administrator.")                                   \
    X(278, "There is no access policy set for you. Please contact your administrator.")                                \
    X(279, "Maximum number of advanced policies reached. Please contact your administrator.")                          \
    X(280, "Maximum number of modern policies reached. Please contact your administrator.")                            \
    X(281, "Manager is not allowed to login by this IP.")                                                              \
    X(282, "Manager is not allowed to login by this token.")                                                           \
    X(283, "Fix the mentioned problems on your device and try again.")                                                 \
    X(285, "You are not allowed to login. Your assigned virtual IP is incorrect. Please contact your administrator.")  \
    X(286, "You are not allowed to login by this driver type. Please contact your administrator.")                     \
    X(287, "You don't have any permission.")                                                                           \
    X(288, "Server token detached!")                                                                                   \
    X(294, "You must use disallow uninstall version for connection. Please contact your administrator.")               \
    X(295, "You must connect from correct server profile zone. Please contact your administrator.")                    \
    X(298, "PKI is not configured on the server. Please contact your administrator.")                                  \
    X(299, "Your certificate is expired.")                                                                             \
    X(300, "Your certificate is corrupted. Please try again or contact your administrator.")                           \
    X(311, "Your account is member of an expired group. Please contact your administrator.")                           \
    X(312, "You are not allowed to login due to user time limitation. Please contact your administrator.")             \
    X(313, "You are not allowed to login due to group time limitation. Please contact your administrator.")            \
    X(320, "You are not allowed to login due to user time set restriction. Please contact your administrator.")        \
    X(321, "You are not allowed to login due to group time set restriction. Please contact your administrator.")       \
    X(322, "You are not allowed to login due to user time set limitation. Please contact your administrator.")         \
    X(323, "You are not allowed to login due to group time set limitation. Please contact your administrator.")        \
    X(512, "Another user with same ID connected")                                                                      \
    X(513, "Keep-alive timeout")                                                                                       \
    X(768, "Server cannot respond to user request at this time. Please try later.")                                    \
    X(769, "Server cannot respond to user request at this time. Please try again.")                                    \
    X(770, "You are not allowed to login. There is a problem in Authentication process.")                              \
    X(772, "Server cannot respond to user request at this time. Please contact your administrator.")                   \
    X(773, "Server cannot respond to user request at this time. Please contact your administrator.")                   \
    X(775, "Another user with same information in your certificate exists. Please contact your administrator.")        \
    X(776, "PKI is not configured correctly on the server. Please contact your administrator.")                        \
    X(1280,                                                                                                            \
      "Quilox service is not responding. Please reboot the system and try again. If the problem persists, please "     \
      "reinstall the program.")                                                                                        \
    X(1281,                                                                                                            \
      "Quilox service is not functioning properly. Please reboot the system and try again. If the problem persists, "  \
      "please reinstall the program.")                                                                                 \
    X(1536,                                                                                                            \
      "Quilox client agent service is not responding. Please reboot the system and try again. If the problem "         \
      "persists, please reinstall the program.")                                                                       \
    X(2049, "Selected zone does not have any server.")
