// Built once per layer with PW_PROBE_HEADER naming a header of another layer: a header from
// above must not be found (the include paths reach only downwards).
#include PW_PROBE_HEADER
