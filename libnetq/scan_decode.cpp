// Decoding of the scan event stream into access-point entries. The events
// are cut out of the stream by libiw's extractor; only the fields of an
// AccessPointEntry are taken from them.
#include "scan_decode.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/fields.h"
#include "seams.h"

namespace {

constexpr uint8_t LM_NO_CHANNEL = 255;

// A new cell begins: its entry starts clean, with no channel known yet.
void start_cell(AccessPointEntry &e, const struct sockaddr &ap) {
  std::memset(&e, 0, sizeof e);
  e.Channel = LM_NO_CHANNEL;
  char text[32];
  iw_ether_ntop(reinterpret_cast<const struct ether_addr *>(ap.sa_data), text);
  lm_set_text(e.Address, text);
}

// The ESSID of the cell; false when the event carries no name.
bool take_essid(AccessPointEntry &e, const struct iw_point &essid) {
  std::memset(e.Essid, 0, sizeof e.Essid);
  if (!essid.pointer || essid.length == 0) return false;
  size_t n = std::min<size_t>(essid.length, IW_ESSID_MAX_SIZE);
  unsigned index = essid.flags & IW_ENCODE_INDEX;
  if (essid.flags != 0 && index <= 1) std::memcpy(e.Essid, essid.pointer, n);
  return true;
}

// The channel of a frequency, when the range lists it. A value the range
// doesn't know (or a channel number given in place of a frequency) leaves
// what an earlier event of the cell found.
void take_channel(AccessPointEntry &e, const struct iw_freq &freq, struct iw_range *range) {
  int ch = iw_freq_to_channel(iw_freq2float(&freq), range);
  if (ch >= 0 && ch < LM_NO_CHANNEL) e.Channel = static_cast<uint8_t>(ch);
}

} // namespace

int print_scanning_token(struct iw_event *event, int index, struct iw_range *range, int has_range,
                         AccessPointList *list) {
  if (!event || !range || !list) {
    dprintf("print scanning token err: some value is null\n");
    return 0;
  }
  if (event->cmd == SIOCGIWAP) {
    // Cells past the last slot keep the index at LM_MAX_APS: ignored.
    if (index < LM_MAX_APS) ++index;
    if (index < LM_MAX_APS) start_cell(list->entries[index], event->u.ap_addr);
    return index;
  }
  // No cell yet, or a cell past the list: nothing to fill.
  if (index < 0 || index >= LM_MAX_APS) return index;

  AccessPointEntry &e = list->entries[index];
  switch (event->cmd) {
  case SIOCGIWESSID:
    if (!take_essid(e, event->u.essid)) return -1;
    break;
  case SIOCGIWENCODE:
    e.Encrypted = (event->u.data.flags & IW_ENCODE_DISABLED) ? 0 : 1;
    break;
  case IWEVQUAL:
    e.Quality = event->u.qual.qual;
    break;
  case SIOCGIWNAME:
    lm_set_text(e.Protocol, std::string_view(event->u.name, strnlen(event->u.name, IFNAMSIZ)));
    break;
  case SIOCGIWNWID:
  case SIOCGIWFREQ:
    if (has_range) take_channel(e, event->u.freq, range);
    break;
  default: // bit rate, custom and all other events
    break;
  }
  return index;
}

int lm_decode_scan_results(char *data, int len, struct iw_range *range, int has_range,
                           AccessPointList *list) {
  if (!data || len <= 0 || !range || !list) return 0;
  struct stream_descr stream;
  // libiw's extractor copies an event's fixed part by the length its type
  // table gives, which for some commands of the older stream layouts runs
  // past the end of a struct iw_event (found by fuzzing: 12 bytes past
  // it). The event lives at the start of a zeroed slot with room behind it.
  union EventSlot {
    struct iw_event event;
    char room[sizeof(struct iw_event) + 128];
  } slot;
  std::memset(&slot, 0, sizeof slot);
  struct iw_event &iwe = slot.event;
  iw_init_event_stream(&stream, data, len);
  int index = -1;
  const char *end = data + len;
  while (iw_extract_event_stream(&stream, &iwe, range->we_version_compiled) > 0) {
    // libiw checks a payload against the event's own length, not against
    // the end of the result: a name cut off by the end is no name.
    if (iwe.cmd == SIOCGIWESSID && iwe.u.essid.pointer &&
        static_cast<const char *>(iwe.u.essid.pointer) + iwe.u.essid.length > end)
      iwe.u.essid.pointer = nullptr;
    int next = print_scanning_token(&iwe, index, range, has_range, list);
    // -1 while no cell has begun is the unchanged "no cell yet" index.
    if (next < 0 && index >= 0) return -2;
    index = next;
    list->Count = static_cast<uint8_t>(std::clamp(index + 1, 0, LM_MAX_APS));
  }
  return 0;
}
