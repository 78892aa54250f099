#!/bin/sh
# sudo for reprotest 0.7.23, which builds as another user through
# "sudo -h localhost ...": Debian 12's sudo takes a host only to list
# privileges, and refuses that.  The host is this one anyway.
# reprotest.sh puts it first in PATH, as sudo.
[ "$1:$2" != -h:localhost ] || shift 2
exec /usr/bin/sudo "$@"
