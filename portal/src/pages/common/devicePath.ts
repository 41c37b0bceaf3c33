// The one way to build a device's route. Group and device ids come from the Hub and may hold any
// character; each goes into its own percent-encoded segment so an id can never reach another route, and
// the device page decodes the segments once when it reads them back.

export function devicePath(fleetId: string, nodeId: string): string {
  return '/fleets/' + encodeURIComponent(fleetId) + '/nodes/' + encodeURIComponent(nodeId);
}

/** A route segment as the id it stands for; a malformed percent-sequence stays as it is. */
export function decodeRouteSegment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}
