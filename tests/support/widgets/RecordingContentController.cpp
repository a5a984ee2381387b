// The recording controller is all in its header; this file gives the support library its moc.
#include "RecordingContentController.h"
