// Socket activation as systemd hands it over: descriptors from 3 on, counted
// in LISTEN_FDS, meant for the process LISTEN_PID names. Read without
// libsystemd, which a build for another CPU may not have.
#ifndef LUMIVARDEN_LAMPD_SOCKET_ACTIVATION_H
#define LUMIVARDEN_LAMPD_SOCKET_ACTIVATION_H

#include <string>

namespace lumivarden::lampd {

constexpr int FirstPassedDescriptor = 3;

// How many descriptors were passed to this process (0 when none, or when they
// were meant for another); each is made close-on-exec, and the variables are
// removed so that no child takes them for its own.
int PassedDescriptors();

// Whether the descriptor is a listening Unix stream socket bound to the path.
bool IsListeningAt(int descriptor, const std::string& path);

}  // namespace lumivarden::lampd

#endif
