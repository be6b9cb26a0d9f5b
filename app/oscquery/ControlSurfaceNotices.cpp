/*
 * Connects the hooks of ControlSurface to the OSC manager's address space and the OSCQuery server.
 * The installed functions look up the manager and server at each call instead of capturing them,
 * and skip the part whose object is null.
 */
#include "app/oscquery/ControlSurfaceNotices.h"

#include "app/devices/J5OSCManager.h"
#include "app/oscquery/KXOSCQueryServer.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "platform/net/OSCPacket.h"

namespace oscquery {
void installControlSurfaceNotices() {
    ControlSurface::oscQueryAddressSpace.install([]() -> Ref<OSCAddressSpace> {
        Ref<J5OSCManager> osc = J5OSCManager::mainManager();
        return osc ? osc->oscQueryAddressSpace() : nullptr;
    });
    ControlSurface::oscQueryStream.install([](const Ref<OSCMessage>& msg) {
        Ref<KXOSCQueryServer> server = KXOSCQueryServer::mainServer();
        // The message is encoded only if the server was asked to listen to its address, so values
        // nobody follows cost no encoding.
        if (msg && server && server->wasAskedToListenToAddress(msg->address()))
            server->sendOSCPacketDataToClientsListeningToOSCAddress(oscpacket::encodeMessage(*msg), msg->address());
    });
    ControlSurface::oscQueryNotice.install([](const ControlSurface::OSCQueryNotice& notice) {
        using Kind = ControlSurface::OSCQueryNotice::Kind;
        Ref<J5OSCManager> osc = J5OSCManager::mainManager();
        Ref<OSCAddressSpace> space = osc ? osc->oscQueryAddressSpace() : nullptr;
        Ref<KXOSCQueryServer> server = KXOSCQueryServer::mainServer();
        switch (notice.kind) {
            case Kind::Added:
                if (server) server->sendPathAddedToClients(notice.path);
                break;
            case Kind::Removed:
                // The address space changes before clients are told, so one that queries on the
                // announcement meets the new state. It changes even when tellClients is false,
                // which silences just the announcement.
                if (space) space->setNode(nullptr, notice.path);
                if (server && notice.tellClients) server->sendPathRemovedToClients(notice.path);
                break;
            case Kind::Renamed:
                // Same order as for removal: first the space, then the clients.
                if (space) space->renameAddress(notice.path, notice.to);
                if (server) server->sendPathRenamedToClients(notice.path, notice.to);
                break;
            case Kind::Changed:
                if (server) server->sendPathChangedToClients(notice.path);
                break;
        }
    });
}
}  // namespace oscquery
