// Test hooks of the reader (CReadDevice::TestHooks): put the reader into a
// state that otherwise only a recorder's stream makes, or look at a part of
// it that the library keeps to itself. Only tests and fuzzers include this;
// the library never defines the hooks.
#ifndef TESTS_HOLTERSOURCE_SUPPORT_READERTESTHOOKS_H
#define TESTS_HOLTERSOURCE_SUPPORT_READERTESTHOOKS_H

#include "HolterSource/ReadDevice.h"

struct pexolin::CReadDevice::TestHooks {
    // The geometry a stream head sets for 3 or 8 recorded channels, without
    // a stream.
    static void SetStreamGeometry(CReadDevice& reader, int streamChannels) {
        reader.SetStreamGeometry(streamChannels);
    }
    // The lead configuration a stream head reports, with its limb-lead flag.
    static void SetLeadConfig(CReadDevice& reader, int config) {
        reader.m_nLeadConfig = config;
        reader.m_bLimbLeads = config == 2;
    }
    // As if a decoding stream had started on this opening.
    static void SetReading(CReadDevice& reader) { reader.m_bReading = true; }
    // As if the stream had ended with so many empty packets in a row.
    static void SetEmptyPackets(CReadDevice& reader, int count) { reader.m_nEmptyPackets = count; }
    static int EmptyPackets(const CReadDevice& reader) { return reader.m_nEmptyPackets; }
    static int StreamChannels(const CReadDevice& reader) { return reader.m_nStreamChannels; }
    static int RecordBytes(const CReadDevice& reader) { return reader.m_nRecordBytes; }
    static int ValuesPerRecord(const CReadDevice& reader) { return reader.m_nValuesPerRecord; }
};

#endif
