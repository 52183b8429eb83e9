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
#    lines A to B: they are that check's output, not another's. The same holds
#    for a build of PROGRAM that writes more lines (NAME is PROGRAM-VARIANT.X,
#    beside PROGRAM.X): the run of PROGRAM.X stands in it, line by line, with
#    lines added, and the excerpt must stand where lines A to B, and lines
#    added between them, stand in it.
#
# A fence may be indented, as in a list item: its block closes with ```
# indented as much, and its lines are read without that indentation.
#
# A line of an excerpt that is only "â¦" stands for one or more lines of
# the transcript left out, between two lines that are quoted: the quoted
# pieces stand in the transcript in order, each in one piece, and the excerpt
# covers every line from its first to its last, those left out included.
#
#   check_excerpts.pl PAGE GOLDEN_FOLDER [NAME_TO_COVER...]
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use TextLines qw(read_lines);

my ($page, $golden, @to_cover) = @ARGV;
die "usage: check_excerpts.pl PAGE GOLDEN_FOLDER [NAME_TO_COVER...]\n" unless defined $golden;

# Each place where @$part stands in @$whole: [first line (from 0), lines
# spanned]. An element $GAP of @$part stands for one or more lines left out.
my $GAP = "\xe2\x80\xa6";
sub positions {
    my ($whole, $part) = @_;
    my @pieces = ([]);
    for my $line (@$part) {
        if ($line eq $GAP) { push @pieces, [] } else { push @{ $pieces[-1] }, $line }
    }
    my @found;
    for my $start (0 .. $#$whole) {
        push @found, map { [$start, $_ - $start] } piece_ends($whole, \@pieces, 0, $start);
    }
    return @found;
}

# Each line where the pieces from $index on can end when the first of them
# starts at line $start, each later one at least a line after the one before.
sub piece_ends {
    my ($whole, $pieces, $index, $start) = @_;
    my $piece = $pieces->[$index];
    return () if $start + @$piece > @$whole;
    for my $i (0 .. $#$piece) {
        return () if $whole->[$start + $i] ne $piece->[$i];
    }
    my $end = $start + @$piece;
    return ($end) if $index == $#$pieces;
    my %ends = map { $_ => 1 } map { piece_ends($whole, $pieces, $index + 1, $_) } $end + 1 .. $#$whole;
    return sort { $a <=> $b } keys %ends;
}

# Where each line of a variant run stands in the base run it adds lines to:
# the base run's line (from 1) for a line of both, and for an added line the
# base lines just before and after it. Matching each base line to the first
# equal line left keeps the added lines after the base lines they follow.
# Null when the base run does not stand in the variant run.
sub placement {
    my ($variant, $base) = @_;
    my @matched;
    my $j = 0;
    for my $i (0 .. $#$base) {
        $j++ while $j < @$variant && $variant->[$j] ne $base->[$i];
        return undef if $j == @$variant;
        $matched[$j++] = $i + 1;
    }
    my (@before, @after);
    my $last = 0;
    for my $k (0 .. $#$variant) {
        $last = $matched[$k] if defined $matched[$k];
        $before[$k] = $last;
    }
    my $next = @$base + 1;
    for my $k (reverse 0 .. $#$variant) {
        $next = $matched[$k] if defined $matched[$k];
        $after[$k] = $next;
    }
    return { matched => \@matched, before => \@before, after => \@after };
}

# Whether lines start .. start+size-1 of a run (from 0) are lines first to
# last of the base run, or lines added between them, by the placement.
sub within {
    my ($place, $start, $size, $first, $last) = @_;
    for my $k ($start .. $start + $size - 1) {
        my $at = $place->{matched}[$k];
        if (defined $at) {
            return 0 if $at < $first || $at > $last;
        } elsif ($place->{before}[$k] < $first - 1 || $place->{after}[$k] > $last + 1) {
            return 0;
        }
    }
    return 1;
}

my @lines = read_lines($page);
my %transcripts;    # each expected transcript, read once
my @excerpts;       # in page order: { name, opened (page line), positions }
my %claimed;        # program => [first, last] line its current section claims
my %placements;     # variant name => its placement over its base run, or 0
my $failures = 0;
for (my $n = 0; $n < @lines; $n++) {
    %claimed = () if $lines[$n] =~ /^#/;
    if ($lines[$n] =~ /`(?:echo [0-9 ]+\| )?([a-z-]+) [A-Za-z]+` prints lines ([0-9]+)-([0-9]+)/) {
        $claimed{$1} = [$2, $3];
    }
    next unless $lines[$n] =~ /^( *)```transcript\s+(\S+)\s*$/;
    my ($indent, $name, $opened) = ($1, $2, $n + 1);
    my @excerpt;
    while (++$n < @lines && $lines[$n] ne "$indent```") {
        my $line = $lines[$n];
        die "$page:" . ($n + 1) . ": a line of the excerpt is indented less than its fence\n"
            unless $line eq '' || substr($line, 0, length $indent) eq $indent;
        push @excerpt, substr($line, length $indent);
    }
    die "$page:$opened: excerpt is never closed\n" if $n >= @lines;
    if (@excerpt && ($excerpt[0] eq $GAP || $excerpt[-1] eq $GAP || join("\n", @excerpt) =~ /\Q$GAP\E\n\Q$GAP\E/)) {
        print STDERR "$page:$opened: a line left out (\xe2\x80\xa6) stands between two lines quoted\n";
        $failures++;
        next;
    }
    $transcripts{$name} //= [read_lines("$golden/$name.expected")];
    my @found = @excerpt ? positions($transcripts{$name}, \@excerpt) : ();
    if (!@found) {
        print STDERR "$page:$opened: excerpt not found in $name.expected\n";
        $failures++;
    }
    my ($program) = grep { $name eq $_ || index($name, "$_.") == 0 } keys %claimed;
    if (@found && defined $program) {
        my ($first, $last) = @{ $claimed{$program} };
        my @inside = grep { $_->[0] + 1 >= $first && $_->[0] + $_->[1] <= $last } @found;
        if (!@inside) {
            print STDERR "$page:$opened: excerpt stands outside lines $first-$last of $name.expected\n";
            $failures++;
        }
        # Only a place inside the check's lines covers the run.
        @found = @inside if @inside;
    }
    my ($base_of) = grep { $name =~ /^\Q$_\E-[^.]+\./ } keys %claimed;
    if (@found && defined $base_of) {
        (my $base = $name) =~ s/^\Q$base_of\E-[^.]+\./$base_of./;
        if (!exists $placements{$name}) {
            my $place = 0;
            if (-e "$golden/$base.expected") {
                $transcripts{$base} //= [read_lines("$golden/$base.expected")];
                $place = placement($transcripts{$name}, $transcripts{$base}) // 0;
                if (!$place) {
                    print STDERR "$page:$opened: $base.expected does not stand in $name.expected with lines added\n";
                    $failures++;
                }
            }
            $placements{$name} = $place;
        }
        my ($first, $last) = @{ $claimed{$base_of} };
        if ($placements{$name} && !grep { within($placements{$name}, @$_, $first, $last) } @found) {
            print STDERR "$page:$opened: excerpt stands outside the lines of $name.expected that lines $first-$last "
                . "of $base.expected stand in\n";
            $failures++;
        }
    }
    push @excerpts, { name => $name, opened => $opened, positions => \@found };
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
        my @reachable = grep { $_->[0] <= $covered } @{ $excerpt->{positions} };
        if (!@reachable) {
            $stopped_at = $excerpt->{opened};
            last;
        }
        my ($end) = sort { $b <=> $a } map { $_->[0] + $_->[1] } @reachable;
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
