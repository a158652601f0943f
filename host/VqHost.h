// Everything a test needs to drive a plug-in the way the vqhost tool does.
#pragma once

#include "host/ElfClass.h"
#include "host/Host.h"
#include "host/HostOptions.h"
#include "host/HostRecords.h"
#include "host/Instance.h"
#include "host/MidiFile.h"
#include "host/MidiMessage.h"
#include "host/PluginLibrary.h"
#include "host/Runner.h"
