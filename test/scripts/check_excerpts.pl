#!/usr/bin/env perl
# Checks the transcript excerpts of a page of documentation against the
# expected transcripts they quote. An excerpt is a fenced block opened by
# ```transcript NAME; NAME.expected is looked up in the golden folder.
#
# 1. Every excerpt stands, line for line and in one piece, in its transcript.
# 2. For each NAME given after the folder, the page's excerpts of NAME, read in
#    page order, cover every line of NAME.expected in order: each excerpt starts
#    no later than the first line that the excerpts before it leave uncovered.
#    An excerpt may repeat lines already covered. The first line that no
#    excerpt covers is named.
# 3. Where a section says "`PROGRAM CHECK` prints lines A-B", its excerpts of
#    PROGRAM's run (NAME is PROGRAM, or starts with "PROGRAM.") stand within
#    lines A to B: they are that check's output, not another's.
#
#   check_excerpts.pl PAGE GOLDEN_FOLDER [NAME_TO_COVER...]
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use TextLines qw(read_lines);

my ($page, $golden, @to_cover) = @ARGV;
die "usage: check_excerpts.pl PAGE GOLDEN_FOLDER [NAME_TO_COVER...]\n" unless defined $golden;

# The first lines (from 0) at which @$part stands as a contiguous run in @$whole.
sub positions {
    my ($whole, $part) = @_;
    my @found;
    START: for my $start (0 .. @$whole - @$part) {
        for my $i (0 .. $#$part) {
            next START if $whole->[$start + $i] ne $part->[$i];
        }
        push @found, $start;
    }
    return @found;
}

my @lines = read_lines($page);
my %transcripts;    # each expected transcript, read once
my @excerpts;       # in page order: { name, opened (page line), positions, size }
my %claimed;        # program => [first, last] line its current section claims
my $failures = 0;
for (my $n = 0; $n < @lines; $n++) {
    %claimed = () if $lines[$n] =~ /^#/;
    if ($lines[$n] =~ /`(?:echo [0-9 ]+\| )?([a-z-]+) [A-Za-z]+` prints lines ([0-9]+)-([0-9]+)/) {
        $claimed{$1} = [$2, $3];
    }
    next unless $lines[$n] =~ /^```transcript\s+(\S+)\s*$/;
    my ($name, $opened) = ($1, $n + 1);
    my @excerpt;
    while (++$n < @lines && $lines[$n] ne '```') {
        push @excerpt, $lines[$n];
    }
    die "$page:$opened: excerpt is never closed\n" if $n >= @lines;
    $transcripts{$name} //= [read_lines("$golden/$name.expected")];
    my @found = @excerpt ? positions($transcripts{$name}, \@excerpt) : ();
    if (!@found) {
        print STDERR "$page:$opened: excerpt not found in $name.expected\n";
        $failures++;
    }
    my ($program) = grep { $name eq $_ || index($name, "$_.") == 0 } keys %claimed;
    if (@found && defined $program) {
        my ($first, $last) = @{ $claimed{$program} };
        if (!grep { $_ + 1 >= $first && $_ + @excerpt <= $last } @found) {
            print STDERR "$page:$opened: excerpt stands outside lines $first-$last of $name.expected\n";
            $failures++;
        }
    }
    push @excerpts, { name => $name, opened => $opened, positions => \@found, size => scalar @excerpt };
}
die "$page: no excerpts found\n" unless @excerpts;

for my $name (@to_cover) {
    my $transcript = $transcripts{$name} //= [read_lines("$golden/$name.expected")];
    my $covered = 0;    # lines 1 .. $covered are covered
    my $stopped_at;     # the excerpt that starts past the first uncovered line
    for my $excerpt (grep { $_->{name} eq $name } @excerpts) {
        next unless @{ $excerpt->{positions} };    # reported above
        # Of the places where the excerpt stands, the one that leaves no gap
        # and reaches furthest.
        my @reachable = grep { $_ <= $covered } @{ $excerpt->{positions} };
        if (!@reachable) {
            $stopped_at = $excerpt->{opened};
            last;
        }
        my ($end) = sort { $b <=> $a } map { $_ + $excerpt->{size} } @reachable;
        $covered = $end if $end > $covered;
    }
    next if $covered == @$transcript;
    my $line = $covered + 1;
    my $next = defined $stopped_at ? "; the next excerpt, at line $stopped_at, starts after it" : '';
    print STDERR "$page: no excerpt covers line $line of $name.expected ('$transcript->[$covered]')$next\n";
    $failures++;
}

my $coverage = @to_cover ? ", every line of " . join(' and ', @to_cover) . ' covered in order' : '';
print scalar(@excerpts) . " excerpts checked$coverage\n" if $failures == 0;
exit($failures == 0 ? 0 : 1);
