#!/usr/bin/env perl
# Every transcript excerpt in a page of documentation must stand, line for
# line and in one piece, in the expected transcript it names. An excerpt is a
# fenced block opened by ```transcript NAME; NAME.expected is looked up in the
# golden folder.
#   check_excerpts.pl PAGE GOLDEN_FOLDER
use strict;
use warnings;

my ($page, $golden) = @ARGV;
die "usage: check_excerpts.pl PAGE GOLDEN_FOLDER\n" unless defined $golden;

sub read_lines {
    my ($path) = @_;
    open(my $in, '<', $path) or die "cannot read $path: $!\n";
    chomp(my @lines = <$in>);
    return @lines;
}

# True when @$part stands as a contiguous run of lines in @$whole.
sub contains {
    my ($whole, $part) = @_;
    START: for my $start (0 .. @$whole - @$part) {
        for my $i (0 .. $#$part) {
            next START if $whole->[$start + $i] ne $part->[$i];
        }
        return 1;
    }
    return 0;
}

my @lines = read_lines($page);
my %transcripts;    # each expected transcript, read once
my ($excerpts, $failures) = (0, 0);
for (my $n = 0; $n < @lines; $n++) {
    next unless $lines[$n] =~ /^```transcript\s+(\S+)\s*$/;
    my ($name, $opened) = ($1, $n + 1);
    my @excerpt;
    while (++$n < @lines && $lines[$n] ne '```') {
        push @excerpt, $lines[$n];
    }
    die "$page:$opened: excerpt is never closed\n" if $n >= @lines;
    $excerpts++;
    $transcripts{$name} //= [read_lines("$golden/$name.expected")];
    if (!@excerpt || !contains($transcripts{$name}, \@excerpt)) {
        print STDERR "$page:$opened: excerpt not found in $name.expected\n";
        $failures++;
    }
}
die "$page: no excerpts found\n" if $excerpts == 0;
print "$excerpts excerpts checked, $failures not found\n";
exit($failures == 0 ? 0 : 1);
