#include "ProcessStart.h"

#include "HeapPages.h"
#include "Servis.h"
#include "WebEngineGraphics.h"

void prepareProcessBeforeApplication()
{
    heappages::giveBackUserTunables(); // the launcher's, for what the program starts
    PinLocalTimeZone();
    KeepLargeBlocksForReuse();
    // The internet bank's embedded browser shares the application's GL
    // contexts; this must be said before the application exists. The shared
    // context itself is made when that window first opens.
    webgraphics::deferSharedContext();
}
