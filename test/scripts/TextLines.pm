# What the guide's perl checks share: reading a file as its lines.
package TextLines;
use strict;
use warnings;
use Exporter 'import';
our @EXPORT_OK = ('read_lines');

# The lines of a file without their ends, LF or CRLF alike.
sub read_lines {
    my ($path) = @_;
    open(my $in, '<', $path) or die "cannot read $path: $!\n";
    my @lines = <$in>;
    s/\r?\n\z// for @lines;
    return @lines;
}

1;
